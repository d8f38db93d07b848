// The ".stx" index of one clip on the board library, loaded or, when there is
// none that fits, built and stored, on a thread of its own so the tick never
// waits for the scan. The engine asks on each tick whether it is done; while
// it runs, the job alone enters the library on its decoder-settings handle.
// A job that is no longer wanted is dropped (Drop): the build is asked to
// stop, but a library may build on whatever the progress callback answers
// (the load has no callback at all), so the dropped job finishes on the
// dropped-jobs thread, which then hands its handles back to their owner.
// Nothing on the caller's thread waits for it.
#pragma once

#include "engines/board/stradis_decoder_api.h"
#include "platform/fs/held_descriptor.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class CStradisIndexJob
{
public:
    // strFolder, strName: where the index is kept. The folder is held by the
    // job itself, so a dropped job that builds on still stores its index
    // there after whoever named the folder has let it go.
    // strLogName: the clip's name for the technical-log lines.
    CStradisIndexJob(StradisHandle hSettings, const std::string& strFolder, const std::string& strName,
                     const std::string& strLogName);
    // Waits for the thread: only for a job that is done, or on the dropped-jobs thread.
    ~CStradisIndexJob();
    CStradisIndexJob(const CStradisIndexJob&) = delete;
    CStradisIndexJob& operator=(const CStradisIndexJob&) = delete;

    bool IsDone() const { return m_bDone; }
    // After IsDone: whether the index is in place, and the library's error
    // code and text of the failed call otherwise.
    bool Succeeded() const { return m_bSucceeded; }
    int32_t ErrorCode() const { return m_nError; }
    const std::string& ErrorText() const { return m_strError; }
    const std::string& LogName() const { return m_strLogName; }

    // Hands a job over: the build is asked to stop, and once the library has
    // returned, fnReturned runs on the dropped-jobs thread. It must not enter
    // the library on a handle that another thread uses (the board's).
    static void Drop(std::unique_ptr<CStradisIndexJob> pJob, std::function<void()> fnReturned);
    // Waits at most timeoutMs for every dropped job; true when none is left (shutdown, tests).
    static bool FinishDropped(int timeoutMs);

private:
    void WaitForThread();
    void Run(StradisHandle hSettings, std::string strFolder, std::string strName, std::string strLogName);
    static int Progress(int32_t nPercent, void* pContext);

    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bDone{false};
    bool m_bSucceeded = false;
    int32_t m_nError = 0;
    std::string m_strError;
    const std::string m_strLogName;
    fsys::HeldDescriptor m_Folder;
    std::thread m_Thread; // last: starts once the members above are set
};
