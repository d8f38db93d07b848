// One thread that runs handed-over jobs one after another, in the order they
// were handed over, so that the thread handing them over never waits for
// them (the GUI thread handing over a teardown or a dropped worker). The
// thread starts with the first job and is never joined: a job stuck in an
// outside library must not hold the program's exit, which waits for the jobs
// with a bound of its own (Finish).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace sys
{
class CJobThread
{
public:
    // Runs `job` on the thread. A job owns what it releases: nothing it
    // touches may belong to the caller once handed over.
    void Add(std::function<void()> job);
    // True while a handed-over job has not finished.
    bool Pending();
    // Waits until every job handed over so far has finished, at most
    // `timeoutMs`; true when none is left.
    bool Finish(int timeoutMs);

private:
    void Run();

    std::mutex m_mutex;
    std::condition_variable m_Wake;
    std::condition_variable m_Done;
    std::deque<std::function<void()>> m_Jobs;
    int m_nUnfinished = 0;
    bool m_bStarted = false;
};
} // namespace sys
