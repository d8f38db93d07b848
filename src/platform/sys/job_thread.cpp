/*
 * A lazily started, detached worker drains a mutex-guarded deque of jobs. m_nUnfinished counts
 * jobs added but not yet finished, including the one running, so Pending and Finish treat a
 * running job as unfinished.
 */
#include "platform/sys/job_thread.h"

#include <chrono>
#include <thread>

namespace sys
{
void CJobThread::Add(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_Jobs.push_back(std::move(job));
        ++m_nUnfinished;
        // Checked under the mutex, so only the first Add ever starts a thread.
        if (!m_bStarted)
        {
            std::thread([this] { Run(); }).detach();
            m_bStarted = true;
        }
    }
    m_Wake.notify_all();
}

bool CJobThread::Pending()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nUnfinished > 0;
}

bool CJobThread::Finish(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_Done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_nUnfinished == 0; });
}

void CJobThread::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;)
    {
        m_Wake.wait(lock, [this] { return !m_Jobs.empty(); });
        std::function<void()> job = std::move(m_Jobs.front());
        m_Jobs.pop_front();
        // Unlocked while the job runs, so Add, Pending and Finish never wait for a job.
        lock.unlock();
        job();
        job = nullptr; // what the job captured goes here too, off the caller's thread
        lock.lock();
        // Counted down only after the job and its captures are destroyed, so a true Finish covers
        // their teardown as well.
        --m_nUnfinished;
        m_Done.notify_all();
    }
}
} // namespace sys
