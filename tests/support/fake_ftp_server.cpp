#include "support/fake_ftp_server.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport
{
namespace
{
int ListenLoopback(int* port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(fd, 8) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
    {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    *port = ntohs(sa.sin_port);
    return fd;
}

// Waits up to ms for the descriptor; false on time-out or when stop is set.
bool WaitIn(int fd, int ms, const std::atomic<bool>& stop)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stop && std::chrono::steady_clock::now() < end)
    {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) > 0)
            return true;
    }
    return false;
}

void SendText(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size())
    {
        ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

void Pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
} // namespace

FakeFtpServer::FakeFtpServer(Fault fault) : m_fault(fault)
{
    m_listen = ListenLoopback(&m_nPort);
    if (m_listen >= 0)
        m_acceptThread = std::thread([this] { AcceptLoop(); });
}

FakeFtpServer::~FakeFtpServer()
{
    m_bStop = true;
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    std::vector<std::thread> sessions;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        sessions.swap(m_sessions);
    }
    for (std::thread& t : sessions)
        t.join();
    if (m_listen >= 0)
        close(m_listen);
}

void FakeFtpServer::AddFile(const std::string& path, const std::string& content)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_files[path] = content;
}

void FakeFtpServer::AddListingLine(const std::string& line)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_strExtraListing += line + "\r\n";
}

std::vector<std::string> FakeFtpServer::Commands()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_commands;
}

bool FakeFtpServer::Received(const std::string& prefix)
{
    for (const std::string& c : Commands())
        if (c.compare(0, prefix.size(), prefix) == 0)
            return true;
    return false;
}

void FakeFtpServer::AcceptLoop()
{
    while (!m_bStop)
    {
        if (!WaitIn(m_listen, 100, m_bStop))
            continue;
        int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        ++m_nConnections;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sessions.emplace_back([this, fd] { Serve(fd); });
    }
}

void FakeFtpServer::Serve(int fd)
{
    int dataListen = -1;
    int data = -1;
    auto closeData = [&] {
        if (data >= 0)
            close(data);
        data = -1;
    };
    auto acceptData = [&]() -> bool {
        if (dataListen < 0 || !WaitIn(dataListen, 5000, m_bStop))
            return false;
        data = accept4(dataListen, nullptr, nullptr, SOCK_CLOEXEC);
        close(dataListen);
        dataListen = -1;
        return data >= 0;
    };
    auto finish = [&] {
        closeData();
        if (dataListen >= 0)
            close(dataListen);
        close(fd);
    };

    switch (m_fault)
    {
    case Fault::NoGreeting:
        WaitIn(fd, 60000, m_bStop); // until the client gives up
        finish();
        return;
    case Fault::SplitGreeting:
        SendText(fd, "220 fake ser");
        Pause(150);
        SendText(fd, "ver ready\r\n");
        break;
    case Fault::MultiLineGreeting:
        SendText(fd, "220-Welcome\r\nhi\r\n230 not the end\r\n220-still\r\n");
        Pause(100);
        SendText(fd, "220 ready\r\n");
        break;
    default:
        SendText(fd, "220 fake server ready\r\n");
        break;
    }

    std::string pending;
    while (!m_bStop)
    {
        size_t lf;
        while ((lf = pending.find('\n')) == std::string::npos)
        {
            if (!WaitIn(fd, 60000, m_bStop))
            {
                finish();
                return;
            }
            char buf[4096];
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
            {
                finish();
                return;
            }
            pending.append(buf, static_cast<size_t>(n));
        }
        std::string line = pending.substr(0, lf);
        pending.erase(0, lf + 1);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_commands.push_back(line);
        }
        std::string verb = line.substr(0, line.find(' '));
        std::string arg = line.find(' ') == std::string::npos ? "" : line.substr(line.find(' ') + 1);
        std::map<std::string, std::string> files;
        std::string extraListing;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            files = m_files;
            extraListing = m_strExtraListing;
        }

        if (verb == "USER")
            SendText(fd, "331 send password\r\n");
        else if (verb == "PASS")
            SendText(fd, m_fault == Fault::StaleReplyAfterLogon ? "230 logged on\r\n226 Transfer complete.\r\n"
                                                                : "230 logged on\r\n");
        else if (verb == "TYPE" || verb == "NOOP")
            SendText(fd, "200 ok\r\n");
        else if (verb == "PASV")
        {
            int port = 0;
            if (dataListen >= 0)
                close(dataListen);
            dataListen = ListenLoopback(&port);
            char reply[128];
            if (m_fault == Fault::GarbagePasv)
                snprintf(reply, sizeof reply, "227 Entering Passive Mode 127,0,0,1,%d,%d\r\n", port / 256, port % 256);
            else if (m_fault == Fault::ForeignPasvAddress)
                snprintf(reply, sizeof reply, "227 Entering Passive Mode (10,255,255,1,%d,%d)\r\n", port / 256,
                         port % 256);
            else
                snprintf(reply, sizeof reply, "227 Entering Passive Mode (127,0,0,1,%d,%d)\r\n", port / 256,
                         port % 256);
            SendText(fd, reply);
        }
        else if (verb == "LIST")
        {
            std::string listing;
            for (const auto& [path, content] : files)
                if (path == arg || arg == "/" || arg.empty())
                    listing += "-rw-r--r--   1 owner group " + std::to_string(content.size()) + " Jan 16  2001 " +
                               path.substr(path.rfind('/') + 1) + "\r\n";
            if (m_fault == Fault::ListNoPreliminary && listing.empty())
            {
                // The data connection is taken but stays silent; the refusal
                // comes on the control connection.
                acceptData();
                Pause(100);
                SendText(fd, "550 No such file or directory.\r\n");
                closeData();
                continue;
            }
            if (listing.empty())
            {
                SendText(fd, "550 No such file or directory.\r\n");
                continue;
            }
            SendText(fd, "150 listing\r\n");
            if (!acceptData())
                continue;
            if (m_fault == Fault::SilentData)
            {
                WaitIn(data, 60000, m_bStop);
                closeData();
                continue;
            }
            SendText(data, extraListing + listing);
            closeData();
            SendText(fd, "226 Transfer complete.\r\n");
        }
        else if (verb == "RETR")
        {
            auto it = files.find(arg);
            if (it == files.end())
            {
                SendText(fd, "550 No such file.\r\n");
                continue;
            }
            SendText(fd, "150 sending\r\n");
            if (!acceptData())
                continue;
            const std::string& content = it->second;
            switch (m_fault)
            {
            case Fault::DropAfter150:
                finish();
                return;
            case Fault::EarlyDataClose226:
                SendText(data, content.substr(0, content.size() / 2));
                closeData();
                SendText(fd, "226 Transfer complete.\r\n");
                break;
            case Fault::Reply426:
                SendText(data, content);
                closeData();
                SendText(fd, "426 Connection closed; transfer aborted.\r\n");
                break;
            case Fault::SilentData:
                WaitIn(data, 60000, m_bStop);
                closeData();
                break;
            default:
                SendText(data, content);
                closeData();
                SendText(fd, "226 Transfer complete.\r\n");
                break;
            }
        }
        else if (verb == "STOR")
        {
            SendText(fd, "150 ready\r\n");
            if (!acceptData())
                continue;
            std::string content;
            char buf[65536];
            while (WaitIn(data, 5000, m_bStop))
            {
                ssize_t n = recv(data, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                content.append(buf, static_cast<size_t>(n));
            }
            closeData();
            AddFile(arg, content);
            SendText(fd, "226 Transfer complete.\r\n");
        }
        else if (verb == "DELE")
        {
            if (m_fault == Fault::RefuseDelete || m_fault == Fault::StaleReplyAfterLogon || files.find(arg) == files.end())
                SendText(fd, "550 Cannot delete.\r\n");
            else
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_files.erase(arg);
                SendText(fd, "250 deleted\r\n");
            }
        }
        else if (verb == "QUIT")
        {
            SendText(fd, "221 bye\r\n");
            finish();
            return;
        }
        else
            SendText(fd, "502 not implemented\r\n");
    }
    finish();
}
} // namespace testsupport
