#include "support/fake_ftp_server.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <fnmatch.h>
#include <netinet/in.h>
#include <set>
#include <sstream>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport
{
namespace
{
// Binds port 0, because the value-initialised address leaves sin_port zero, so the kernel picks a
// free port and getsockname reads it back. On any failure the socket is closed, -1 is returned and
// *port is left untouched.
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
    // Polls in 50 ms slices so a set stop flag is noticed quickly. poll also counts a hang-up or
    // an error as ready, so a closed peer returns true and the caller's recv then sees 0.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stop && std::chrono::steady_clock::now() < end)
    {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) > 0)
            return true;
    }
    return false;
}

// False when the peer is gone.
bool SendText(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size())
    {
        // MSG_NOSIGNAL makes a send to a closed peer fail instead of raising SIGPIPE and killing
        // the test process. The loop covers partial sends, and a return of 0 counts as a lost
        // peer.
        ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

void Pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Sleeps up to ms; false when stop was set meanwhile.
bool PauseUnlessStopped(int ms, const std::atomic<bool>& stop)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stop && std::chrono::steady_clock::now() < end)
        Pause(10);
    return !stop;
}

// For example "/a/b" gives "/a", "/a" gives "/" (slash at 0), and a name without a slash also
// gives "/".
std::string Parent(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// With no slash, rfind returns npos, and npos + 1 wraps to 0, so the whole string is returned.
std::string LastElement(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

std::string ListingLine(const std::string& name, size_t size, bool folder)
{
    return std::string(folder ? "drwxr-xr-x" : "-rw-r--r--") + "   1 owner group " + std::to_string(size) +
           " Jan 16  2001 " + name + "\r\n";
}

// "{a,b}" alternatives expanded, as vsftpd does with a LIST argument.
std::vector<std::string> ExpandBraces(const std::string& text)
{
    // Expands the first brace group only; the recursion on the text after '}' handles later
    // groups. "a{1,2}b{x,y}" gives a1bx, a1by, a2bx, a2by. Nesting is not understood, an unmatched
    // '{' leaves the text as it is, and "{}" yields no result at all.
    size_t open = text.find('{');
    size_t close = open == std::string::npos ? open : text.find('}', open);
    if (close == std::string::npos)
        return {text};
    std::vector<std::string> out;
    std::stringstream alternatives(text.substr(open + 1, close - open - 1));
    for (std::string alt; std::getline(alternatives, alt, ',');)
        for (const std::string& rest : ExpandBraces(text.substr(close + 1)))
            out.push_back(text.substr(0, open) + alt + rest);
    return out;
}
} // namespace

FakeFtpServer::FakeFtpServer(Fault fault, ListStyle style) : m_fault(fault), m_style(style)
{
    // The accept thread starts only when listening succeeded; otherwise Port() stays 0.
    m_listen = ListenLoopback(&m_nPort);
    if (m_listen >= 0)
        m_acceptThread = std::thread([this] { AcceptLoop(); });
}

FakeFtpServer::~FakeFtpServer()
{
    // Stop is set first so that AcceptLoop and the sessions leave their waits. The accept thread
    // is joined before m_sessions is taken, so no session can be added after the swap. The
    // sessions are joined outside the lock because they take m_mutex themselves.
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
    // A path added twice keeps the last content.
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
    // Returns a copy, so the caller can iterate without holding the lock while sessions keep
    // appending.
    return m_commands;
}

bool FakeFtpServer::Received(const std::string& prefix)
{
    for (const std::string& c : Commands())
        if (c.compare(0, prefix.size(), prefix) == 0)
            return true;
    return false;
}

std::string FakeFtpServer::Listing(const std::string& cwd, const std::string& arg)
{
    // Works on copies taken under the lock, so the matching below runs without holding m_mutex.
    std::map<std::string, std::string> files;
    std::string extra;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        files = m_files;
        extra = m_strExtraListing;
    }
    // A relative path is joined to cwd and trailing slashes are dropped: with cwd "/x", "y/"
    // becomes "/x/y", and "/" stays "/".
    auto absolute = [&](std::string p) {
        if (p.empty() || p[0] != '/')
            p = (cwd == "/" ? "/" : cwd + "/") + p;
        while (p.size() > 1 && p.back() == '/')
            p.pop_back();
        return p;
    };
    // A folder exists only through a file stored beneath it. The "/" test sits inside the loop, so
    // with no files at all even "/" is not a folder and the listing comes back empty.
    auto isFolder = [&](const std::string& p) {
        for (const auto& entry : files)
            if (p == "/" || entry.first.compare(0, p.size() + 1, p + "/") == 0)
                return true;
        return false;
    };
    // Direct children are listed as files in map order. A deeper path adds only its first element
    // below the folder, and the set removes duplicates and sorts these before they are appended as
    // folders of size 4096.
    auto listFolder = [&](const std::string& folder) {
        std::string text;
        std::set<std::string> subfolders;
        for (const auto& [path, content] : files)
        {
            if (Parent(path) == folder)
                text += ListingLine(LastElement(path), content.size(), false);
            else if (path.compare(0, folder.size() + 1, folder == "/" ? "/" : folder + "/") == 0)
            {
                std::string rest = path.substr(folder == "/" ? 1 : folder.size() + 1);
                subfolders.insert(rest.substr(0, rest.find('/')));
            }
        }
        for (const std::string& sub : subfolders)
            text += ListingLine(sub, 4096, true);
        return text;
    };

    std::vector<std::string> paths;
    if (arg.empty())
        paths.push_back(cwd);
    else if (m_style == ListStyle::SplitAtBlanks)
    {
        std::stringstream words(arg);
        for (std::string word; words >> word;)
            paths.push_back(absolute(word));
    }
    else if (m_style == ListStyle::Braces)
        for (const std::string& p : ExpandBraces(arg))
            paths.push_back(absolute(p));
    else if (m_style == ListStyle::Pattern && arg.find_first_of("*?[") != std::string::npos)
    {
        for (const auto& entry : files)
            if (fnmatch(absolute(arg).c_str(), entry.first.c_str(), FNM_PATHNAME) == 0)
                paths.push_back(entry.first);
    }
    else
        paths.push_back(absolute(arg));

    std::string listing;
    // Repeated paths, such as the same word given twice, are listed twice.
    for (const std::string& p : paths)
    {
        if (isFolder(p))
            listing += listFolder(p);
        else if (files.count(p))
            listing += ListingLine(LastElement(p), files[p].size(), false);
    }
    // The extra lines are added only when something matched, so a missing path still yields "" and
    // the caller's 550.
    return listing.empty() ? listing : extra + listing;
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
        // Counted before the session starts, so fault sessions that close at once are counted too.
        ++m_nConnections;
        std::lock_guard<std::mutex> lock(m_mutex);
        // The thread is created under the lock, so the destructor's swap either sees it or runs
        // after it is added.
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
    // Waits up to 5 s for the client's data connection. It then closes the listener, so each PASV
    // serves a single transfer.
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

    // NoGreeting, TooManyConnections and EndlessGreeting end the session without reading any
    // command.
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
        // The body lines, the short "hi" and the "230 ..." line both included, lie inside the 220
        // multi-line reply, which ends only with the later "220 ready".
        SendText(fd, "220-Welcome\r\nhi\r\n230 not the end\r\n220-still\r\n");
        Pause(100);
        SendText(fd, "220 ready\r\n");
        break;
    case Fault::TooManyConnections:
        SendText(fd, "421 Too many connections (8) from this IP\r\n");
        finish();
        return;
    case Fault::EndlessGreeting:
        while (SendText(fd, "220-Welcome, and more welcome\r\n") && PauseUnlessStopped(100, m_bStop))
        {
        }
        finish();
        return;
    default:
        SendText(fd, "220 fake server ready\r\n");
        break;
    }

    std::string cwd = "/";
    std::string pending;
    while (!m_bStop)
    {
        size_t lf;
        // Received bytes accumulate in pending until a '\n' arrives, so a command may arrive split
        // or several may come in one recv. 60 s of silence, a closed peer or stop ends the
        // session.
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
            // Every line is recorded before it is handled, unknown and empty ones included.
            m_commands.push_back(line);
        }
        // The verb is the text before the first blank and the argument is everything after it,
        // inner blanks included. Verbs are compared case-sensitively, so "user" gets 502.
        std::string verb = line.substr(0, line.find(' '));
        std::string arg = line.find(' ') == std::string::npos ? "" : line.substr(line.find(' ') + 1);
        std::map<std::string, std::string> files;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            files = m_files;
        }

        if (verb == "USER")
            SendText(fd, "331 send password\r\n");
        else if (verb == "PASS")
            SendText(fd, m_fault == Fault::StaleReplyAfterLogon ? "230 logged on\r\n226 Transfer complete.\r\n"
                         : m_fault == Fault::WrongPassword      ? "530 Login incorrect.\r\n"
                                                                : "230 logged on\r\n");
        else if (verb == "TYPE" || verb == "NOOP")
            SendText(fd, "200 ok\r\n");
        else if (verb == "PWD")
            SendText(fd, "257 \"/\" is the current folder.\r\n");
        else if (verb == "SIZE")
        {
            // SIZE, RETR and DELE look up the argument as an exact map key without resolving it
            // against cwd.
            auto it = files.find(arg);
            SendText(fd, it == files.end() ? std::string("550 No such file.\r\n")
                                           : "213 " + std::to_string(it->second.size()) + "\r\n");
        }
        else if (verb == "PASV")
        {
            int port = 0;
            // A new PASV discards any listener left over from an earlier one. If listening fails,
            // port stays 0 and dataListen stays -1, so the next transfer's acceptData fails.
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
        else if (verb == "CWD")
        {
            // The argument is a path as it stands: no blanks split, no patterns.
            std::string path = arg.empty() || arg[0] != '/' ? (cwd == "/" ? "/" : cwd + "/") + arg : arg;
            while (path.size() > 1 && path.back() == '/')
                path.pop_back();
            // This is the same test as isFolder, except that "/" is a folder here even when no
            // files exist.
            bool folder = path == "/";
            for (const auto& entry : files)
                folder = folder || entry.first.compare(0, path.size() + 1, path + "/") == 0;
            if (folder)
            {
                cwd = path;
                SendText(fd, "250 folder changed\r\n");
            }
            else
                SendText(fd, "550 No such folder.\r\n");
        }
        else if (verb == "LIST")
        {
            std::string listing = Listing(cwd, arg);
            // This fault sends no 150. The data connection is taken only if the client opens it
            // within 5 s.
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
            // If the client never connects, this LIST gets no further reply and the session goes
            // on reading commands.
            if (!acceptData())
                continue;
            if (m_fault == Fault::SilentData)
            {
                // The data connection stays silent for up to 60 s, or until the client sends or
                // closes, and no 226 follows.
                WaitIn(data, 60000, m_bStop);
                closeData();
                continue;
            }
            if (m_fault == Fault::EndlessListing)
            {
                std::string block;
                // A block of 1000 lines is sent again and again until the client closes the data
                // connection or stop is set. No 226 follows.
                for (int i = 0; i < 1000; ++i)
                    block += ListingLine("filler" + std::to_string(i) + ".mpg", 1000, false);
                while (!m_bStop && SendText(data, block))
                {
                }
                closeData();
                continue;
            }
            // The data connection is closed before the 226, so the client sees the end of the data
            // before the final reply.
            SendText(data, listing);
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
            if (m_fault == Fault::EndlessPreliminary)
            {
                // This runs before any data connection is taken, and the session then ends.
                while (SendText(fd, "150-Still opening the file\r\n") && PauseUnlessStopped(500, m_bStop))
                {
                }
                finish();
                return;
            }
            SendText(fd, "150 sending\r\n");
            if (!acceptData())
                continue;
            const std::string& content = it->second;
            switch (m_fault)
            {
            case Fault::TrickleData:
                // One byte per second, ending early on stop or a closed data connection. The 226
                // follows anyway.
                for (size_t i = 0; i < content.size() && SendText(data, content.substr(i, 1)); ++i)
                    if (!PauseUnlessStopped(1000, m_bStop))
                        break;
                closeData();
                SendText(fd, "226 Transfer complete.\r\n");
                break;
            case Fault::DataPastSize:
            {
                // The full file is followed by 64 KiB blocks of 'x' until the client closes the
                // data connection.
                const std::string more(65536, 'x');
                if (SendText(data, content))
                    while (!m_bStop && SendText(data, more))
                    {
                    }
                closeData();
                SendText(fd, "226 Transfer complete.\r\n");
                break;
            }
            case Fault::DropAfter150:
                // Closes the control connection and the data listener without ever accepting the
                // data connection.
                finish();
                return;
            case Fault::EarlyDataClose226:
                // Sends only the first half: a 7-byte file sends 3 bytes, and a 1-byte file sends
                // none.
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
            // Reads until the client closes or 5 s pass without data. The result is stored under
            // the argument exactly as given and confirmed with 226 either way.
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
            // Existence is checked on this command's copy of the files, and the erase is made
            // under the lock in the shared map.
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
    // Reached only when the loop ends because stop was set.
    finish();
}
} // namespace testsupport
