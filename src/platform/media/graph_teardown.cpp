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
// The one teardown thread, started on the first job and ended (after the
// jobs left) when the process exits.
class TeardownThread
{
public:
    ~TeardownThread()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bQuit = true;
        }
        m_Wake.notify_all();
        if (m_Thread.joinable())
            m_Thread.join();
    }
    void Add(std::function<void()> job)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_Jobs.push_back(std::move(job));
            ++m_nUnfinished;
            if (!m_Thread.joinable())
                m_Thread = std::thread([this] { Run(); });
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
            m_Wake.wait(lock, [this] { return m_bQuit || !m_Jobs.empty(); });
            if (m_Jobs.empty())
                return; // quitting with nothing left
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
    bool m_bQuit = false;
    std::thread m_Thread;
};

TeardownThread& Teardowns()
{
    static TeardownThread s_Thread;
    return s_Thread;
}
} // namespace

void TearDownLater(std::function<void()> job) { Teardowns().Add(std::move(job)); }

bool TeardownsPending() { return Teardowns().Pending(); }

bool FinishTeardowns(int timeoutMs) { return Teardowns().Finish(timeoutMs); }
} // namespace media
