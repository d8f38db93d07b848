// An automation client for tests: connects to the server's command port over
// loopback TCP, sends lines and reads reply lines one by one.
#pragma once

#include "platform/net/socket_hub.h"

#include <string>

namespace testsupport
{
class LineClient
{
public:
    // Connects to 127.0.0.1:port (Connected() tells whether it worked).
    explicit LineClient(int port, int timeoutMs = 15000);
    bool Connected() const { return m_socket != net::kInvalidSocket; }
    // Sends the text with a line feed appended.
    bool SendLine(const std::string& text);
    // Sends bytes exactly as given.
    bool SendRaw(const std::string& bytes);
    // The next line without its line feed; "" when none came within the
    // time-out or the server closed the connection.
    std::string ReadLine(int timeoutMs = 15000);
    // Reads lines until one starts with prefix; "" when none came in time.
    std::string ReadLineStartingWith(const std::string& prefix, int timeoutMs = 15000);
    void Close();

private:
    net::SocketHub m_hub;
    net::Socket m_socket = net::kInvalidSocket;
    std::string m_buffer;
};
} // namespace testsupport
