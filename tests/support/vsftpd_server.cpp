/*
 * Runs vsftpd as a child process from a configuration written into a temporary folder. The
 * constructor prepares the served root and an empty folder, then tries up to five free loopback
 * ports. Each Start writes the configuration, spawns the server with its output going to a log,
 * and polls until the server greets or exits. When every attempt fails the port stays 0 and
 * StartFailure holds the last reason; the destructor stops the child.
 */
#include "support/vsftpd_server.h"

#include "support/port_printing_process.h"

#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace testsupport
{
namespace
{
constexpr const char* kVsftpd = "/usr/sbin/vsftpd";

// Whether a server on the port greets with "220".
bool Greets(int port)
{
    // A refused connection means nothing listens yet. The 10 s poll bounds the wait for the
    // greeting, and the fourth zero byte of buf lets the three bytes read compare as a string.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
    {
        pollfd p{fd, POLLIN, 0};
        char buf[4] = {};
        ok = poll(&p, 1, 10000) == 1 && read(fd, buf, 3) == 3 && std::string(buf) == "220";
    }
    close(fd);
    return ok;
}
} // namespace

int FreeLoopbackPort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

VsftpdServer::VsftpdServer()
{
    m_strRoot = m_dir / "root";
    // The mkdtemp folder is owner-only; 0755 lets vsftpd's own user reach the root below it.
    chmod(m_dir.Path().c_str(), 0755);
    mkdir(m_strRoot.c_str(), 0755);
    mkdir((m_dir / "empty").c_str(), 0755);
    // A port taken by another process between picking and binding makes Start fail, so up to five
    // fresh ports are tried, stopping as soon as one runs.
    for (int attempt = 0; attempt < 5 && !Running(); ++attempt)
        Start(FreeLoopbackPort());
}

bool VsftpdServer::Start(int port)
{
    const std::string config = m_dir / "vsftpd.conf";
    WriteFile(config, "listen=YES\n"
                      "listen_address=127.0.0.1\n"
                      "listen_port=" + std::to_string(port) + "\n"
                      "background=NO\n"
                      "anonymous_enable=YES\n"
                      "no_anon_password=YES\n"
                      "local_enable=NO\n"
                      "write_enable=YES\n"
                      "anon_root=" + m_strRoot + "\n"
                      "anon_upload_enable=YES\n"
                      "anon_mkdir_write_enable=YES\n"
                      "anon_other_write_enable=YES\n"
                      "anon_world_readable_only=NO\n"
                      "anon_umask=022\n"
                      "pasv_enable=YES\n"
                      "pasv_address=127.0.0.1\n"
                      "max_clients=0\n"
                      "max_per_ip=0\n"
                      "xferlog_enable=NO\n"
                      "seccomp_sandbox=NO\n"
                      "secure_chroot_dir=" + m_dir / "empty" + "\n");
    chmod(config.c_str(), 0600);
    const std::string log = m_dir / "vsftpd.out";
    std::vector<std::string> args = {kVsftpd, config};
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // stderr is duplicated onto the log, so StartFailure holds both streams.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, kVsftpd, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
    {
        m_strFailure = "cannot run " + std::string(kVsftpd);
        return false;
    }
    // A slow start under load gets 30 s.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline)
    {
        int status = 0;
        // The server exited before greeting, and its log says why.
        if (waitpid(pid, &status, WNOHANG) == pid)
        {
            m_strFailure = ReadFile(log);
            return false;
        }
        if (Greets(port))
        {
            m_pid = pid;
            m_nPort = port;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Timed out: the child is stopped so that the next attempt starts from nothing.
    StopProcess(pid);
    m_strFailure = "vsftpd did not answer";
    return false;
}

VsftpdServer::~VsftpdServer()
{
    StopProcess(m_pid);
}

std::string VsftpdServer::WritableFolder(const std::string& name) const
{
    std::string path = m_strRoot + "/" + name;
    // mkdir fails without effect when the folder exists. The chmod still sets 0777 either way,
    // which also undoes the umask applied to mkdir's mode.
    mkdir(path.c_str(), 0777);
    chmod(path.c_str(), 0777);
    return path;
}

std::string VsftpdServer::Url(const std::string& path) const
{
    return "ftp://127.0.0.1:" + std::to_string(m_nPort) + "/|" + User() + "|" + Password() + "|/" + path;
}
} // namespace testsupport
