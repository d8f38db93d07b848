#include "platform/media/graph_teardown.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace media
{
namespace
{
// The one teardown thread, started on the first job. It is never joined: a
// job stuck in the media framework must not hold the program's exit, which
// waits for the jobs with a bound of its own (FinishTeardowns).
class TeardownThread
{
public:
    void Add(std::function<void()> job)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_Jobs.push_back(std::move(job));
            ++m_nUnfinished;
            if (!m_bStarted)
            {
                std::thread([this] { Run(); }).detach();
                m_bStarted = true;
            }
        }
        m_Wake.notify_all();
    }
    bool Pending()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_nUnfinished > 0;
    }
    bool Finish(int timeoutMs)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_Done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_nUnfinished == 0; });
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;)
        {
            m_Wake.wait(lock, [this] { return !m_Jobs.empty(); });
            std::function<void()> job = std::move(m_Jobs.front());
            m_Jobs.pop_front();
            lock.unlock();
            job();
            job = nullptr; // what the job captured goes here too, off the caller's thread
            lock.lock();
            --m_nUnfinished;
            m_Done.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_Wake;
    std::condition_variable m_Done;
    std::deque<std::function<void()>> m_Jobs;
    int m_nUnfinished = 0;
    bool m_bStarted = false;
};

TeardownThread& Teardowns()
{
    // Left alive to the end of the process with its thread (see above).
    static TeardownThread* s_pThread = new TeardownThread;
    return *s_pThread;
}
} // namespace

void TearDownLater(std::function<void()> job) { Teardowns().Add(std::move(job)); }

bool TeardownsPending() { return Teardowns().Pending(); }

bool FinishTeardowns(int timeoutMs) { return Teardowns().Finish(timeoutMs); }
} // namespace media
