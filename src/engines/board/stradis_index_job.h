// The ".stx" index of one clip on the board library, loaded or, when there is
// none that fits, built and stored, on a thread of its own so the tick never
// waits for the scan. The engine asks on each tick whether it is done. The
// build stops when asked (the library's progress callback answers "stop"),
// and destroying the job stops it and waits for the thread, which ends at the
// build's next progress report.
#pragma once

#include "engines/board/stradis_decoder_api.h"

#include <atomic>
#include <string>
#include <thread>

class CStradisIndexJob
{
public:
    // strLogName: the clip's name for the technical-log lines.
    CStradisIndexJob(StradisHandle hSettings, const std::string& strFolder, const std::string& strName,
                     const std::string& strLogName);
    ~CStradisIndexJob();
    CStradisIndexJob(const CStradisIndexJob&) = delete;
    CStradisIndexJob& operator=(const CStradisIndexJob&) = delete;

    bool IsDone() const { return m_bDone; }
    // Asks a running build to stop; it ends with a failure.
    void Stop() { m_bStop = true; }
    // After IsDone: whether the index is in place, and the library's error
    // code and text of the failed call otherwise.
    bool Succeeded() const { return m_bSucceeded; }
    int32_t ErrorCode() const { return m_nError; }
    const std::string& ErrorText() const { return m_strError; }

private:
    void Run(StradisHandle hSettings, std::string strFolder, std::string strName, std::string strLogName);
    static int Progress(int32_t nPercent, void* pContext);

    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bDone{false};
    bool m_bSucceeded = false;
    int32_t m_nError = 0;
    std::string m_strError;
    std::thread m_Thread;
};
