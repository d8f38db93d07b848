// The play pass: promotes the buffered Play entry to the play slot, starts it,
// polls its engine every tick, and finishes it - final reply, last-played
// texts, then clean-up or the last-frame hold.
#include "core/cardovelline_app.h"
#include "queue/queue_entry.h"
#include "core/status_date_time.h"
#include "platform/sys/clock.h"
#include "platform/sys/str_format.h"
#include "engines/graph.h"

#include <exception>

namespace
{
constexpr const char* kNoEngine = "No play-out engine for this graph kind.";
}

// Only an entry whose desired level is Play gets the completion reply, but every finished entry
// updates the last-played file and time.
void CCardovellineApp::FinishPlay(CQueue* e)
{
    WriteTechLog(StrFormat("CCardovellineApp::ProcessPlayQueue: Played %s\n", e->m_strFilename.c_str()));
    if (e->m_eQueueLevelDesired == QL_PLAY)
        SendStatusLine(e, "R2", StrFormat("Play Successfully Completed %s", e->m_strFilename.c_str()), true);
    m_strLastPlayedFile = e->m_strFilename;
    m_strLastPlayedTime = StatusDateTimeText(m_TickTime);
    // An entry that keeps its last frame moves to the last-frame slot and empties the play slot,
    // so the clean-up below is skipped. The next ProcessPlayQueue pass marks it done and cleans it
    // up there.
    if (!e->m_bKeepLastFrameAfterPlayCompletes)
    {
        e->m_eQueueStatus = QST_DONE;
        WriteTechLog("CCardovellineApp::ProcessBufferQueue 5: pQueueEntry->m_eQueueStatus = QST_DONE");
    }
    else
    {
        m_pLastFrameQueueEntry = e;
        m_pPlayQueueEntry = nullptr;
        WriteTechLog("CCardovellineApp::ProcessPlayQueue 3: m_pPlayQueueEntry = NULL");
    }
    if (m_pPlayQueueEntry)
        CleanupPlay(&m_pPlayQueueEntry, "playing");
    WriteTechLog("CCardovellineApp::ProcessPlayQueue 4: m_pPlayQueueEntry = NULL");
}

// The caller must already have checked that the play slot is non-null; this runs under the global
// lock.
void CCardovellineApp::PlayEngineStep()
{
    CQueue* e = m_pPlayQueueEntry;
    CGraph* graph = e->GetGraph(m_eGraphType);
    std::string message;
    switch (e->m_eQueueStatus)
    {
    case QST_BUFFERED:
        SendStatusLine(e, "R1", StrFormat("Started playing %s", e->m_strFilename.c_str()), true);
        // The start time is stamped before the engine is asked to play.
        e->m_OperationStart = sys::Clock().Now();
        if (!graph || !graph->Play(e, &message))
        {
            ReportQueueError(&m_pPlayQueueEntry, graph ? message : kNoEngine, "playing");
            WriteTechLog("CCardovellineApp::ProcessPlayQueue 1: m_pPlayQueueEntry = NULL");
            return;
        }
        // The engine may have stopped the play through the application: read the slot again.
        if (m_pPlayQueueEntry != e)
            return;
        if (e->m_bPauseAtStart)
        {
            // The pause result is not checked; the status becomes paused as long as the slot still
            // holds this entry.
            graph->Pause(&m_pPlayQueueEntry, true, &message);
            if (m_pPlayQueueEntry != e)
                return;
            e->m_eQueueStatus = QST_PAUSED;
            WriteTechLog("CCardovellineApp::ProcessBufferQueue 4: pQueueEntry->m_eQueueStatus = QST_PAUSED");
        }
        return;
    case QST_PLAYING:
    case QST_PAUSED:
        // Play is called again on every tick for playing and paused entries, which is how the
        // engine is polled.
        if (!graph || !graph->Play(e, &message))
        {
            // A play-to or stop-time stop may have emptied the slot inside the call.
            if (m_pPlayQueueEntry == e)
            {
                ReportQueueError(&m_pPlayQueueEntry, graph ? message : kNoEngine, "playing");
                WriteTechLog("CCardovellineApp::ProcessPlayQueue 2: m_pPlayQueueEntry = NULL");
            }
            return;
        }
        // The entry finishes only when the engine itself has moved its status to played and the
        // slot still holds it.
        if (m_pPlayQueueEntry != e || e->m_eQueueStatus != QST_PLAYED)
            return;
        [[fallthrough]];
    case QST_PLAYED:
        FinishPlay(e);
        return;
    default:
        return;
    }
}

void CCardovellineApp::ProcessPlayQueue()
{
    if (!m_pPlayQueueEntry)
    {
        // Promotion depends on the ordering of the level and status enumerations: desired at least
        // Play and status at least buffered.
        if (!(m_pBufferQueueEntry && m_pBufferQueueEntry->m_eQueueLevelDesired >= QL_PLAY &&
              m_pBufferQueueEntry->m_eQueueStatus >= QST_BUFFERED))
            return;
        m_pPlayQueueEntry = m_pBufferQueueEntry;
        m_pBufferQueueEntry = nullptr;
        WriteTechLog(StrFormat("Starting Playing %s", m_pPlayQueueEntry->m_strFilename.c_str()));
        // A clip the engine queued back to back went to air on its own when the one before it ended.
        if (m_pPlayQueueEntry->m_eQueueStatus == QST_PLAYING)
        {
            SendStatusLine(m_pPlayQueueEntry, "R1",
                           StrFormat("Started playing %s", m_pPlayQueueEntry->m_strFilename.c_str()), true);
            m_pPlayQueueEntry->m_OperationStart = sys::Clock().Now();
        }
    }
    // This runs before the engine step, so an entry that FinishPlay moves into the last-frame slot
    // is held until the following pass.
    if (m_pLastFrameQueueEntry)
    {
        m_pLastFrameQueueEntry->m_eQueueStatus = QST_DONE;
        CleanupPlay(&m_pLastFrameQueueEntry, "cleaning up last frame of");
    }
    // Only the engine step is locked and guarded; exceptions from it are logged and not passed on
    // to the caller.
    try
    {
        std::lock_guard<std::recursive_mutex> lock(GlobalLock());
        if (m_pPlayQueueEntry)
            PlayEngineStep();
    }
    catch (const std::exception& ex)
    {
        WriteTechLog(StrFormat("CCardovellineApp::ProcessPlayQueue: %s", ex.what()));
    }
}
