// Construction and destruction of the application object.
#include "core/app_stradis_host.h"
#include "core/cardovelline_app.h"

#include "core/command_socket.h"
#include "queue/queue_entry.h"
#include "engines/media_graph/video_window.h"
#include "platform/media/graph_teardown.h"
#include "platform/sys/clock.h"
#include "platform/sys/global_lock.h"
#include "platform/sys/str_format.h"

#include <cstdio>
#include <cstdlib>

namespace
{
// How long shutdown waits for the copy workers it stopped.
constexpr int kWorkerStopWaitMs = 5000;
} // namespace

CCardovellineApp::CCardovellineApp()
    : m_VShare([this](const std::string& caption, const std::string& text) { ShowMessage(caption, text); })
{
    m_StartTime = sys::Clock().Now();
    // The first tick re-bases its clock on this time, not on the epoch.
    m_TickTime = m_StartTime;
    SetIndexProgressTarget(&m_IndexProgress);
}

// Shutdown: the queue is freed last entry first (an entry's destructor stops
// its copy worker first); the bindings that were opened are closed, each only
// when it was; then the command socket goes.
CCardovellineApp::~CCardovellineApp()
{
    ClearIndexProgressTarget(&m_IndexProgress);
    // Every worker is told at once, then all are waited for, together at
    // most kWorkerStopWaitMs. A worker still running then (stuck in the
    // system) still uses its entry and this object: the process ends here
    // without freeing them, and the next start removes its staging files.
    if (!AbortCopyWorkers(kWorkerStopWaitMs))
    {
        WriteTechLog(StrFormat("A copy worker did not stop within %d ms; the program ends without it.",
                               kWorkerStopWaitMs));
        std::fprintf(stderr, "cardovelline: a copy worker did not stop in time; ending without it\n");
        std::_Exit(0);
    }
    for (size_t i = m_QueueArray.size(); i-- > 0;)
    {
        CQueue* entry = m_QueueArray[i];
        m_QueueArray.pop_back();
        delete entry;
    }
    // Graphs handed to the teardown thread are stopped before the program ends.
    if (!media::FinishTeardowns(kWorkerStopWaitMs))
        WriteTechLog(StrFormat("A media graph was not taken down within %d ms.", kWorkerStopWaitMs));
    m_pCopyQueueEntry = m_pBackgroundCopyQueueEntry = m_pBufferQueueEntry = nullptr;
    m_pPlayQueueEntry = m_pRecordQueueEntry = m_pLastFrameQueueEntry = nullptr;
    const bool bBoardJobsEnded = CloseStradisBoard();
    if (m_bMarexEnable && m_bVShareLoaded)
        m_VShare.Close();
    if (m_bWatchdogTimerOpen)
    {
        m_Watchdog.WatchdogCloseTimer(m_nWatchdogHandle);
        m_bWatchdogTimerOpen = false;
    }
    // Closes the link; nothing is sent to the peer.
    delete m_pSocket;
    m_pSocket = nullptr;
    // A board index job still inside the library: the exit handlers (the
    // library's among them) must not run under it.
    if (!bBoardJobsEnded)
        std::_Exit(0);
}

std::recursive_mutex& CCardovellineApp::GlobalLock() { return sys::GlobalLock(); }

void CCardovellineApp::ShowMessage(const std::string& caption, const std::string& text)
{
    if (m_fnMessage)
        m_fnMessage(caption, text);
}
