/*
 * Starts a program under user and group 65534 in a forked child and polls /proc until the child is
 * running it.
 */
#include "support/foreign_process.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace testsupport
{
pid_t StartAsNobody(const std::string& program)
{
    const pid_t child = fork();
    if (child == 0)
    {
        // The group is dropped before the user because after setuid the child may no longer call
        // setgid.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(1);
        execl(program.c_str(), program.c_str(), "60", static_cast<char*>(nullptr));
        _exit(1);
    }
    return child;
}

bool WaitUntilRunning(pid_t pid, const std::string& name, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    do
    {
        std::error_code ec;
        // Until the exec the child still runs the test binary, so only the name check proves the
        // exec took place; a failed read yields an empty name and another try.
        if (std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).filename() == name)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}
} // namespace testsupport
