#include "engines/board/stradis_index_job.h"

#include "engines/board/stradis_host.h"
#include "engines/board/stradis_library.h"
#include "platform/sys/job_thread.h"

namespace
{
sys::CJobThread& DroppedJobs()
{
    // Left alive to the end of the process with its thread (see CJobThread).
    static sys::CJobThread* s_pThread = new sys::CJobThread;
    return *s_pThread;
}
} // namespace

CStradisIndexJob::CStradisIndexJob(StradisHandle hSettings, const std::string& strFolder, const std::string& strName,
                                   const std::string& strLogName)
    : m_strLogName(strLogName), m_Folder(fsys::HoldFolder(strFolder)),
      m_Thread(&CStradisIndexJob::Run, this, hSettings, m_Folder.IsOpen() ? m_Folder.Path() + "/" : strFolder, strName,
               strLogName)
{
}

CStradisIndexJob::~CStradisIndexJob()
{
    m_bStop = true;
    WaitForThread();
}

void CStradisIndexJob::WaitForThread()
{
    if (m_Thread.joinable())
        m_Thread.join();
}

void CStradisIndexJob::Drop(std::unique_ptr<CStradisIndexJob> pJob, std::function<void()> fnReturned)
{
    if (pJob)
        pJob->m_bStop = true;
    // std::function needs a copyable callable: the job travels in a shared
    // pointer. Its thread is joined on the dropped-jobs thread, whoever lets
    // the last pointer go.
    std::shared_ptr<CStradisIndexJob> job(std::move(pJob));
    DroppedJobs().Add([job, fnReturned = std::move(fnReturned)]() mutable {
        if (job)
            job->WaitForThread(); // returns once the library has
        job.reset();
        if (fnReturned)
            fnReturned();
    });
}

bool CStradisIndexJob::FinishDropped(int timeoutMs) { return DroppedJobs().Finish(timeoutMs); }

int CStradisIndexJob::Progress(int32_t, void* pContext)
{
    return static_cast<CStradisIndexJob*>(pContext)->m_bStop ? 1 : 0;
}

void CStradisIndexJob::Run(StradisHandle hSettings, std::string strFolder, std::string strName,
                           std::string strLogName)
{
    CStradisLibrary& lib = CStradisLibrary::Instance();
    const std::string call = "CStradisGraph::CreateStradisPlayGraph: StradisDecoderSettings_Index_Init";
    // The library's last error belongs to the thread that made the call: it is read here.
    auto attempt = [&](int32_t nMode, StradisIndexProgressFn fn) {
        StradisTechLogFromAnyThread(call);
        if (lib.IndexInit(hSettings, nMode, fn, this, strFolder, strName) == 0)
        {
            StradisTechLogFromAnyThread(call + " Success");
            return true;
        }
        m_nError = lib.GetLastError();
        m_strError = m_nError != 0 ? lib.GetErrorText(m_nError) : std::string();
        return false;
    };
    StradisTechLogFromAnyThread("Loading STX file for filename " + strLogName);
    m_bSucceeded = attempt(STRADIS_INDEX_LOAD, nullptr);
    if (!m_bSucceeded && !m_bStop)
    {
        StradisTechLogFromAnyThread("Building STX file for filename " + strLogName);
        m_bSucceeded = attempt(STRADIS_INDEX_BUILD, &CStradisIndexJob::Progress);
    }
    m_bDone = true;
}
