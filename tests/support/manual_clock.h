// A clock the test drives: ticks and calendar time move only when told.
// Installs itself as the process clock for its lifetime.
#pragma once

#include "platform/sys/clock.h"

#include <atomic>

namespace testsupport
{
class ManualClock : public sys::IClock
{
public:
    ManualClock(int64_t ticks, std::time_t now) : m_ticks(ticks), m_now(now) { sys::SetClock(this); }
    ~ManualClock() override { sys::SetClock(nullptr); }

    int64_t Ticks() override { return m_ticks.load(); }
    std::time_t Now() override { return m_now.load(); }

    void SetTicks(int64_t t) { m_ticks = t; }
    void SetNow(std::time_t t) { m_now = t; }
    // Moves both: ms of ticks and the calendar time by whole seconds passed.
    void Advance(int64_t ms)
    {
        m_sub += ms;
        m_ticks += ms;
        m_now += static_cast<std::time_t>(m_sub / 1000);
        m_sub %= 1000;
    }

private:
    std::atomic<int64_t> m_ticks;
    std::atomic<std::time_t> m_now;
    int64_t m_sub = 0;
};
} // namespace testsupport
