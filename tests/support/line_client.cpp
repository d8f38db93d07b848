/*
 * Keeps one loopback TCP connection to the command port and buffers received bytes so that reads
 * return whole lines; the free helpers retry the connection and pick apart reply lines.
 */
#include "support/line_client.h"

#include "platform/net/socket_errors.h"
#include "support/server_process.h"

#include <chrono>
#include <cstdio>

namespace testsupport
{
LineClient::LineClient(int port, int timeoutMs)
{
    int err = 0;
    m_socket = m_hub.ConnectTo("127.0.0.1", static_cast<uint16_t>(port), timeoutMs, &err);
}

bool LineClient::SendLine(const std::string& text) { return SendRaw(text + "\n"); }

bool LineClient::SendRaw(const std::string& bytes)
{
    return Connected() && m_hub.SendAll(m_socket, bytes.data(), bytes.size(), 15000) == 0;
}

std::string LineClient::ReadLine(int timeoutMs)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        // Bytes past the line just returned stay in m_buffer, so a single receive that holds
        // several lines serves later calls without waiting.
        size_t lf = m_buffer.find('\n');
        if (lf != std::string::npos)
        {
            // The carriage return of a CRLF line is kept, and an empty line from the server looks
            // the same as a time-out.
            std::string line = m_buffer.substr(0, lf);
            m_buffer.erase(0, lf + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        // A non-zero WaitReadable result, whether a time-out or an error, ends the read with an
        // empty string.
        if (!Connected() || left <= 0 || m_hub.WaitReadable(m_socket, static_cast<int>(left)) != 0)
            return "";
        char buf[8192];
        int err = 0;
        // A would-block result is retried within the remaining time; zero bytes (the server
        // closed) or any other error gives up.
        long n = m_hub.Receive(m_socket, buf, sizeof buf, &err);
        if (n > 0)
            m_buffer.append(buf, static_cast<size_t>(n));
        else if (n == 0 || err != net::kErrWouldBlock)
            return "";
    }
}

std::string LineClient::ReadLineStartingWith(const std::string& prefix, int timeoutMs)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return "";
        std::string line = ReadLine(static_cast<int>(left));
        if (line.empty() || line.rfind(prefix, 0) == 0)
            return line;
    }
}

std::string LineClient::ReadLineContaining(const std::string& text, int timeoutMs, std::vector<std::string>* seen)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end)
    {
        // Empty results, including those after the server has closed, are skipped until the
        // deadline; the 100 ms reads keep that deadline checked.
        std::string line = ReadLine(100);
        if (line.empty())
            continue;
        if (seen)
            seen->push_back(line);
        if (line.find(text) != std::string::npos)
            return line;
    }
    return "";
}

void LineClient::Close()
{
    m_hub.Close(m_socket);
    m_socket = net::kInvalidSocket;
}
std::unique_ptr<LineClient> ConnectWhenListening(ServerProcess& server, int timeoutMs)
{
    std::unique_ptr<LineClient> client;
    server.WaitFor(
        [&]
        {
            // Each try builds a fresh client and frees the previous one, so the client returned is
            // the last attempt.
            client = std::make_unique<LineClient>(server.Port(), 2000);
            return client->Connected();
        },
        timeoutMs);
    return client;
}
bool AnyLineContains(const std::vector<std::string>& lines, const std::string& text)
{
    for (const auto& l : lines)
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

int64_t TimeLeftMs(const std::string& line)
{
    const size_t at = line.find("Time Left: ");
    int h = 0, m = 0, s = 0, ms = 0;
    if (at == std::string::npos || std::sscanf(line.c_str() + at + 11, "%d:%d:%d.%d", &h, &m, &s, &ms) != 4)
        return -1;
    // Example: Time Left: 00:01:05.250 gives ((0*60+1)*60+5)*1000+250 = 65250; the fraction is
    // read as an integer, so it must have three digits.
    return ((h * 60 + m) * 60 + s) * 1000 + ms;
}
} // namespace testsupport
