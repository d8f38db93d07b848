// Ends, when it goes out of scope, a process a test started (directly or
// through the server) that could outlive the test, such as a long sleeper:
// only while that process still runs the named program, so a process number
// reused after the process ended is never hit.
#pragma once

#include <filesystem>
#include <signal.h>
#include <string>
#include <system_error>

namespace testsupport
{
class EndAtExit
{
public:
    EndAtExit(int pid, std::string program) : m_pid(pid), m_strProgram(std::move(program)) {}
    ~EndAtExit()
    {
        std::error_code ec;
        if (m_pid > 0 &&
            std::filesystem::read_symlink("/proc/" + std::to_string(m_pid) + "/exe", ec).filename() == m_strProgram)
            kill(m_pid, SIGKILL);
    }
    EndAtExit(const EndAtExit&) = delete;
    EndAtExit& operator=(const EndAtExit&) = delete;

private:
    int m_pid;
    std::string m_strProgram;
};
} // namespace testsupport
