#include "support/py_ftp_server.h"

#include "support/test_paths.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport
{
PyFtpServer::PyFtpServer(double idleSeconds)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return;
    std::string script = SourceDir() + "/tests/support/ftp_server.py";
    std::string idle = std::to_string(idleSeconds);
    std::string user = User(), password = Password();
    const char* argv[] = {"/usr/bin/python3", script.c_str(), Root().c_str(), user.c_str(), password.c_str(),
                          idle.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    int rc = posix_spawn(&m_pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (rc != 0)
    {
        m_pid = -1;
        close(pipeFds[0]);
        return;
    }
    // The first line is the port; a slow start under load gets 30 s.
    std::string line;
    pollfd p{pipeFds[0], POLLIN, 0};
    while (line.find('\n') == std::string::npos && poll(&p, 1, 30000) > 0)
    {
        char buf[64];
        ssize_t n = read(pipeFds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        line.append(buf, static_cast<size_t>(n));
    }
    close(pipeFds[0]);
    m_nPort = std::atoi(line.c_str());
}

PyFtpServer::~PyFtpServer()
{
    if (m_pid > 0)
    {
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
}

std::string PyFtpServer::Url(const std::string& path) const
{
    return "ftp://127.0.0.1:" + std::to_string(m_nPort) + "/|" + User() + "|" + Password() + "|/" + path;
}
} // namespace testsupport
