// The automation client of an end-to-end fixture and every reply line it has
// read: a test waits for one reply and later asks whether another one came.
#pragma once

#include "support/line_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace testsupport
{
class ClientLines
{
protected:
    // Reads lines until one contains `text`; every line read goes to m_Seen.
    std::string WaitFor(const std::string& text, int timeoutMs = 20000)
    {
        return m_pClient->ReadLineContaining(text, timeoutMs, &m_Seen);
    }
    bool Seen(const std::string& text) const { return AnyLineContains(m_Seen, text); }
    void Send(const std::string& line) { ASSERT_TRUE(m_pClient->SendLine(line)); }
    static int64_t Ms(std::chrono::steady_clock::time_point from)
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - from).count();
    }
    // Milliseconds of "Time Left: hh:mm:ss.mmm" in an R3 line, -1 when none.
    static int64_t LeftMs(const std::string& line) { return TimeLeftMs(line); }

    std::unique_ptr<LineClient> m_pClient;
    std::vector<std::string> m_Seen;
};
} // namespace testsupport
