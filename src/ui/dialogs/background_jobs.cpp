/*
 * Keeps each job's thread together with a shared done flag, which the thread sets after its work
 * returns. Start joins and drops the finished jobs before it adds a new one, so the list grows
 * only with live work. The destructor joins every thread, so it waits for any unfinished work.
 */
#include "ui/dialogs/background_jobs.h"

#include <algorithm>

CBackgroundJobs::~CBackgroundJobs()
{
    for (Job& job : m_Jobs)
        job.thread.join();
}

void CBackgroundJobs::Start(std::function<void()> work)
{
    auto ended = std::remove_if(m_Jobs.begin(), m_Jobs.end(), [](Job& job) {
        if (!*job.pDone)
            return false;
        job.thread.join();
        return true;
    });
    m_Jobs.erase(ended, m_Jobs.end());
    auto done = std::make_shared<std::atomic<bool>>(false);
    m_Jobs.push_back({std::thread([work = std::move(work), done] {
                          work();
                          *done = true;
                      }),
                      done});
}

size_t CBackgroundJobs::Running() const
{
    return std::count_if(m_Jobs.begin(), m_Jobs.end(), [](const Job& job) { return !*job.pDone; });
}
