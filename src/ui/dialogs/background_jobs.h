// Work a dialog hands to a thread that may outlive the dialog (reading a
// clip's length from its header). The threads are joined when the owner goes,
// so none still runs when the program shuts down.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class CBackgroundJobs
{
public:
    CBackgroundJobs() = default;
    ~CBackgroundJobs();
    CBackgroundJobs(const CBackgroundJobs&) = delete;
    CBackgroundJobs& operator=(const CBackgroundJobs&) = delete;

    // Runs the job on a thread of its own; threads that ended are joined here.
    void Start(std::function<void()> job);
    // Jobs started and not yet joined, and those of them still working.
    size_t Count() const { return m_Jobs.size(); }
    size_t Running() const;

private:
    struct Job
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> pDone;
    };
    std::vector<Job> m_Jobs; // GUI thread only
};
