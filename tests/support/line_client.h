// An automation client for tests: connects to the server's command port over
// loopback TCP, sends lines and reads reply lines one by one.
#pragma once

#include "platform/net/socket_hub.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace testsupport
{
class ServerProcess;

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
    // Reads lines until one contains text; "" when none came in time. Every
    // line read (that one included) is appended to *seen when given.
    std::string ReadLineContaining(const std::string& text, int timeoutMs = 20000,
                                   std::vector<std::string>* seen = nullptr);
    void Close();

private:
    net::SocketHub m_hub;
    net::Socket m_socket = net::kInvalidSocket;
    std::string m_buffer;
};

// Connects to the server once it listens (it opens its port on its first
// tick), trying for up to timeoutMs; returns the last client tried, whose
// Connected() tells whether it worked.
std::unique_ptr<LineClient> ConnectWhenListening(ServerProcess& server, int timeoutMs = 20000);
// True when one of the lines contains `text`.
bool AnyLineContains(const std::vector<std::string>& lines, const std::string& text);
// Milliseconds of "Time Left: hh:mm:ss.mmm" in an R3 line, -1 when none.
int64_t TimeLeftMs(const std::string& line);

} // namespace testsupport
