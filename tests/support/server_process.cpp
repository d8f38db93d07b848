/*
 * Spawns the server binary in a private temporary folder, with a settings file that holds a port,
 * an environment built from the test's own plus overrides, and stdout and stderr sent to files
 * there. WriteIni settles the port, and Start writes a default settings file when there is none,
 * then spawns. IsRunning reaps the child and records its exit code, which Stop returns, and the
 * destructor kills a child still running.
 */
#include "support/server_process.h"

#include "platform/ini/private_profile.h"
#include "support/test_paths.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <random>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace testsupport
{
ServerProcess::ServerProcess() : m_nPort(FreePort()) {}

ServerProcess::~ServerProcess()
{
    if (m_pid > 0)
    {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

namespace
{
// True when nothing holds the port on 127.0.0.1 (port 0: the kernel picks one
// and *port receives it).
bool BindsOnLoopback(int* port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(*port));
    socklen_t len = sizeof addr;
    // getsockname reads back the port actually bound, which for a requested 0 is the kernel's
    // choice and otherwise is the requested port.
    bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
              ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
    if (ok)
        *port = ntohs(addr.sin_port);
    ::close(fd);
    return ok;
}

// The first port the kernel hands out on its own (to bind(0) and to the local
// end of outgoing connections), 0 when unknown.
int FirstEphemeralPort()
{
    // The file holds the low and high ends of the range, and only the first is read; a missing or
    // unreadable file gives 0.
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    int first = 0;
    return range >> first ? first : 0;
}
} // namespace

int ServerProcess::FreePort()
{
    // The server binds the port from its settings some time after this check.
    // A port below the kernel's ephemeral range cannot meanwhile be taken by
    // the local end of some connection or by another bind(0) (FTP data ports,
    // other tests), so the port is picked at random from below that range.
    const int first = FirstEphemeralPort();
    // With a range starting at 32768, random ports in 16384..32767 are tried up to 200 times. A
    // range starting at or below 20000 goes straight to the kernel's pick.
    if (first > 20000)
    {
        // Static, so later calls continue one sequence; the process id is mixed in so that test
        // processes started together are unlikely to share a seed.
        static std::mt19937 random(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
        std::uniform_int_distribution<int> pick(first / 2, first - 1);
        for (int i = 0; i < 200; ++i)
        {
            int port = pick(random);
            if (BindsOnLoopback(&port))
                return port;
        }
    }
    int port = 0;
    return BindsOnLoopback(&port) ? port : 0;
}

void ServerProcess::WriteIni(const std::string& text)
{
    const std::string file = Path("Cardovelline.ini");
    WriteFile(file, text);
    ::chmod(file.c_str(), 0600);
    std::string port;
    // A port set in the text wins and replaces m_nPort, so Port() reports what the server will
    // bind; otherwise the picked port is added to the file.
    if (ini::GetProfileString("Socket Info", "IncomingPort", file, port))
        m_nPort = std::atoi(port.c_str());
    else
        ini::WriteProfileString("Socket Info", "IncomingPort", std::to_string(m_nPort), file);
}

void ServerProcess::SetEnv(const std::string& name, const std::string& value) { m_env.emplace_back(name, value); }

bool ServerProcess::Start(const std::vector<std::string>& args)
{
    // Start without WriteIni still gets a settings file with the picked port.
    if (!FileExists("Cardovelline.ini"))
        WriteIni("");
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e)
    {
        std::string kv = *e;
        std::string name = kv.substr(0, kv.find('='));
        bool overridden = false;
        // Any variable named in m_env is dropped from the inherited set whatever its value, so an
        // empty value removes it and a non-empty one is re-added below.
        for (const auto& [n, v] : m_env)
            overridden = overridden || n == name;
        if (!overridden)
            envText.push_back(kv);
    }
    for (const auto& [n, v] : m_env)
        if (!v.empty())
            envText.push_back(n + "=" + v);
    // envp and argv point into envText and argText, which must stay alive until posix_spawn
    // returns.
    std::vector<char*> envp;
    for (std::string& s : envText)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    std::string binary = ServerBinary();
    std::vector<std::string> argText = {binary};
    argText.insert(argText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : argText)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child starts in the working folder, so the relative name of the settings file resolves
    // there.
    posix_spawn_file_actions_addchdir_np(&actions, Folder().c_str());
    posix_spawn_file_actions_addopen(&actions, 1, Path("server.stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, Path("server.stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int rc = posix_spawn(&m_pid, binary.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        m_pid = -1;
    return rc == 0;
}

bool ServerProcess::WaitFor(const std::function<bool()>& cond, int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        if (cond())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool ServerProcess::IsRunning()
{
    if (m_pid <= 0)
        return false;
    int status = 0;
    // A result of 0 means the child is still running. Otherwise it has been reaped (or waitpid
    // failed with -1), so its code is kept now, because it cannot be waited on again; a death by
    // signal records -1.
    pid_t r = ::waitpid(m_pid, &status, WNOHANG);
    if (r == 0)
        return true;
    m_nExitCode = (r == m_pid && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
    m_pid = -1;
    return false;
}

int ServerProcess::Stop(int timeoutMs)
{
    if (m_pid <= 0)
        return m_nExitCode;
    ::kill(m_pid, SIGTERM);
    // IsRunning reaps the child and sets m_nExitCode, so on success this returns the code it
    // exited with.
    if (!WaitFor([this] { return !IsRunning(); }, timeoutMs))
    {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        m_nExitCode = -1;
    }
    return m_nExitCode;
}

bool ServerProcess::FileExists(const std::string& name) const
{
    struct stat st{};
    return ::stat(Path(name).c_str(), &st) == 0;
}

std::string ServerProcess::ReadText(const std::string& name) const { return ReadFile(Path(name)); }
} // namespace testsupport
