// The part of a queue entry that a copy worker thread runs. The copy pass
// fills the paths and starts the worker; the worker leaves its outcome in
// m_nResult and drops m_bBusy as its last act. The flags, the result and the
// byte counters are shared between threads and therefore atomic; every other
// field is touched by the main thread only while m_bBusy is false.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

class CQueue;

// Outcomes left in CCopyJob::m_nResult.
enum eCopyResult : int32_t
{
    COPY_DONE = 0,           // copied, or already up to date
    COPY_CLOSE_ERROR = 1,    // a file not closed, or its times not set
    COPY_SOURCE_MISSING = 2, // the source was not found
    COPY_IO_ERROR = 3,       // source or destination not opened, read or written
    COPY_ABORTED = 4,
    COPY_RUNNING = 99,
};

class CCopyJob
{
public:
    // Reply lines of the worker, for the owner entry: code ("R0", "R1") and text.
    using ReportFn = std::function<void(const char* pszCode, const std::string& strText)>;
    // Technical-log notes of the worker (why an FTP step failed).
    using NoteFn = std::function<void(const std::string& strNote)>;

    CCopyJob() = default;
    // Aborts and joins a worker that still runs, so it never outlives the job.
    ~CCopyJob();
    CCopyJob(const CCopyJob&) = delete;
    CCopyJob& operator=(const CCopyJob&) = delete;

    // (Defined with the worker, in copy_worker.cpp.)
    // Starts a worker on this job: busy set, abort cleared, owner and paths
    // stored. Refused (false) while a worker is busy. When the thread cannot be
    // started, busy is cleared again, the result becomes COPY_IO_ERROR and the
    // answer is false.
    bool Start(CQueue* pOwner, const std::string& strSource, const std::string& strDestination,
               ReportFn fnReport, NoteFn fnNote = nullptr);

    // Asks the worker to stop and waits while it is busy, at most nWaits times
    // 1 ms. True when the job is idle afterwards.
    bool AbortAndWait(int nWaits = 1000);

    // Aborts a running worker and waits for its thread to end.
    void AbortAndJoin();

    // Aborts the worker and waits until the deadline for it to end, then
    // joins it; false when it still runs (the job must then stay alive).
    bool JoinUntil(std::chrono::steady_clock::time_point deadline);

    // Idle: no worker runs and the main thread may read the result and reuse the job.
    bool IsBusy() const { return m_bBusy.load(); }

    std::atomic<bool> m_bAbort{false};
    std::atomic<bool> m_bBusy{false};
    std::atomic<int32_t> m_nResult{COPY_CLOSE_ERROR};
    int32_t m_nChunkDelayMS = 10;
    CQueue* m_pQueueEntry = nullptr;
    std::string m_strSource;
    std::string m_strDestination;
    // The folders a local source and a local destination must stay inside
    // (empty: not confined). The source is opened, and the destination's
    // folder held, beneath one of them; the worker then reads and writes
    // through those descriptors, never the names again.
    std::vector<std::string> m_ConfineToFolders;
    // The temporary name the worker writes (CopyTempNameFor the destination);
    // set by Start, read-only while the worker runs.
    std::string m_strTempName;
    int32_t m_nRetries = 2;
    int32_t m_nRetryDelayMS = 50;
    int32_t m_nSourceFindIndex = -1;
    time_t m_SourceTime = 0;
    std::atomic<int64_t> m_n64SourceLength{0};
    std::atomic<int64_t> m_n64BytesDone{0};
    time_t m_CopyStart = 0;
    ReportFn m_fnReport;
    NoteFn m_fnNote;

private:
    void JoinFinishedThread();

    std::thread m_Thread;
};

// The temporary name beside a destination that a copy writes into; it takes
// the destination's name only when the copy is complete. It is short
// ("~copying.<16 hex digits>.part"), whatever the destination's length, and
// differs between processes (two servers may copy one clip into one cache).
// Its writer holds a lock on it while it writes.
constexpr const char* kCopyTempPrefix = "~copying.";
constexpr const char* kCopyTempSuffix = ".part";
std::string CopyTempNameFor(const std::string& strDestination);
// The name that process nProcessId writes for a destination.
std::string CopyTempNameFor(const std::string& strDestination, int nProcessId);
// A file name (no folder) of the CopyTempNameFor form.
bool IsCopyTempName(const std::string& strName);

// The worker's body: copies m_strSource to m_strDestination and returns the
// final m_nResult (also left in the job). Runs on the worker thread.
int32_t CopyThreadProc(CCopyJob* pJob);
