// A forked process that runs one step per byte the test sends it and answers
// with the step's result byte; it ends on 'q' or when the object goes. Two of
// them started before a round race each other for whatever the step takes.
#pragma once

#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport
{
class ForkedRacer
{
public:
    explicit ForkedRacer(const std::function<char()>& step)
    {
        if (pipe(m_go) != 0 || pipe(m_result) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0)
        {
            close(m_go[1]);
            close(m_result[0]);
            char c;
            while (read(m_go[0], &c, 1) == 1 && c != 'q')
            {
                char r = step();
                if (write(m_result[1], &r, 1) != 1)
                    break;
            }
            _exit(0);
        }
        close(m_go[0]);
        close(m_result[1]);
    }
    ~ForkedRacer()
    {
        if (m_pid > 0)
        {
            char q = 'q';
            (void)!write(m_go[1], &q, 1);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
        close(m_go[1]);
        close(m_result[0]);
    }
    ForkedRacer(const ForkedRacer&) = delete;
    ForkedRacer& operator=(const ForkedRacer&) = delete;

    bool Started() const { return m_pid > 0; }
    void Go()
    {
        char g = 'g';
        ASSERT_EQ(write(m_go[1], &g, 1), 1);
    }
    // Whether the step's result is there to read within ms.
    bool Answered(int ms)
    {
        pollfd p{m_result[0], POLLIN, 0};
        return poll(&p, 1, ms) == 1;
    }
    // The step's result, or 0 when none came within a generous bound.
    char Result(int boundMs = 60000)
    {
        pollfd p{m_result[0], POLLIN, 0};
        char r = 0;
        if (poll(&p, 1, boundMs) == 1 && read(m_result[0], &r, 1) != 1)
            r = 0;
        return r;
    }

private:
    pid_t m_pid = -1;
    int m_go[2] = {-1, -1};
    int m_result[2] = {-1, -1};
};
} // namespace testsupport
