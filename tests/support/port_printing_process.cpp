/*
 * Spawns a helper with its standard output on a pipe, reads until a first line arrives and parses
 * the port from it; StopProcess ends the helper and reaps it.
 */
#include "support/port_printing_process.h"

#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport
{
int StartPortPrintingProcess(const std::vector<std::string>& args, pid_t* pid)
{
    *pid = -1;
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return 0;
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    const int rc = posix_spawn(pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end so that read sees end of file once the child exits, instead
    // of blocking.
    close(pipeFds[1]);
    if (rc != 0)
    {
        *pid = -1;
        close(pipeFds[0]);
        return 0;
    }
    std::string line;
    pollfd p{pipeFds[0], POLLIN, 0};
    // Each wait allows 30 s; on a time-out the child keeps running with *pid set, and a line with
    // no digits gives port 0.
    while (line.find('\n') == std::string::npos && poll(&p, 1, 30000) > 0)
    {
        char buf[64];
        const ssize_t n = read(pipeFds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        line.append(buf, static_cast<size_t>(n));
    }
    close(pipeFds[0]);
    return std::atoi(line.c_str());
}

void StopProcess(pid_t pid)
{
    // Calling kill with 0 or -1 would signal the whole process group or every process the caller
    // may signal.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}
} // namespace testsupport
