#include "platform/sys/termination_signals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace sys
{
namespace
{
int g_pipe[2] = {-1, -1};

void OnSignal(int sig)
{
    int saved = errno;
    unsigned char b = static_cast<unsigned char>(sig);
    [[maybe_unused]] ssize_t n = ::write(g_pipe[1], &b, 1);
    errno = saved;
}
} // namespace

int TerminationSignalFd()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        {
            g_pipe[0] = g_pipe[1] = -1;
            return;
        }
        struct sigaction sa{};
        sa.sa_handler = OnSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        // A closed terminal or a service manager's hang-up (SIGHUP) and
        // SIGQUIT end the program as SIGTERM does, not in the middle of a
        // copy. A hang-up ignored by whoever started the program (nohup)
        // stays ignored.
        for (int sig : {SIGTERM, SIGINT, SIGQUIT})
            ::sigaction(sig, &sa, nullptr);
        struct sigaction hup{};
        if (::sigaction(SIGHUP, nullptr, &hup) != 0 || hup.sa_handler != SIG_IGN)
            ::sigaction(SIGHUP, &sa, nullptr);
    });
    return g_pipe[0];
}

int TakeTerminationSignal()
{
    unsigned char b = 0;
    int sig = 0;
    while (g_pipe[0] >= 0 && ::read(g_pipe[0], &b, 1) == 1)
        sig = b;
    return sig;
}
} // namespace sys
