// Operations that end work on entries: the stop routine (everything), the stop
// of the playing entry, and the clean-up and error report the passes and
// commands share.
#include <chrono>
#include <algorithm>
#include <cinttypes>

#include "core/cardovelline_app.h"
#include "queue/queue_entry.h"
#include "common/time_helpers.h"
#include "core/status_date_time.h"
#include "platform/sys/clock.h"
#include "platform/sys/str_format.h"
#include "engines/graph.h"

// True when the channel has a stamp and now is less than 1000 ms after it. With a stamp of 5000,
// now 5999 is guarded and 6000 is not; a channel with no stamp is never guarded.
bool CCardovellineApp::WithinStopGuard(const std::map<int32_t, int64_t>& guard, int32_t nChannel, int64_t now)
{
    const auto it = guard.find(nChannel);
    return it != guard.end() && now < it->second + 1000;
}

// A null slot does nothing, not even a log line. The engine gets a copy of the slot pointer, so
// the slot itself is always emptied here, whatever the engine does with its copy.
void CCardovellineApp::CleanupPlay(CQueue** ppSlot, const std::string& strReason)
{
    if (!*ppSlot)
        return;
    WriteTechLog(StrFormat("Starting CleanupPlay %s %s", strReason.c_str(), (*ppSlot)->m_strFilename.c_str()));
    if (CGraph* pGraph = (*ppSlot)->ExistingGraph())
    {
        CQueue* pEntry = *ppSlot;
        pGraph->CleanupPlay(&pEntry, strReason);
    }
    (*ppSlot)->m_PlayFolder.Reset(); // the engine is done with the file
    *ppSlot = nullptr;
    WriteTechLog("Ending CleanupPlay");
}

// Works like CleanupPlay but writes no log and does not reset the play folder; the engine's
// message is dropped.
void CCardovellineApp::CleanupRecord(CQueue** ppSlot, const std::string& strReason)
{
    if (!*ppSlot)
        return;
    if (CGraph* pGraph = (*ppSlot)->ExistingGraph())
    {
        CQueue* pEntry = *ppSlot;
        std::string strMessage;
        pGraph->CleanupRecord(&pEntry, strReason, &strMessage);
    }
    *ppSlot = nullptr;
}

// Newlines become spaces so the reply stays one line ("Bad\nname" becomes "Bad name"). The entry
// is marked QST_ERROR before CleanupPlay empties the slot.
void CCardovellineApp::ReportQueueError(CQueue** ppSlot, const std::string& strMessage, const std::string& strReason)
{
    CQueue* pEntry = *ppSlot;
    if (!pEntry)
        return;
    std::string strText =
        StrFormat("Error. %s For filename %s", strMessage.c_str(), pEntry->m_strFilename.c_str());
    std::replace(strText.begin(), strText.end(), '\n', ' ');
    SendStatusLine(pEntry, "R0", strText, true);
    pEntry->m_eQueueStatus = QST_ERROR;
    CleanupPlay(ppSlot, strReason);
}

// The last-played name and time are recorded before the stop. The engine's stop takes the slot's
// address and may empty it itself; if the stop fails, ReportQueueError sends the R0 and empties
// the slot.
void CCardovellineApp::StopCurrentPlay(bool bQuiet)
{
    if (!m_pPlayQueueEntry)
        return;
    CQueue* pEntry = m_pPlayQueueEntry;
    m_strLastPlayedFile = pEntry->m_strFilename;
    m_strLastPlayedTime = StatusDateTimeText(m_TickTime);

    std::string strMessage;
    CGraph* pGraph = pEntry->GetGraph(m_eGraphType);
    if (pGraph && !pGraph->StopCurrentPlay(&m_pPlayQueueEntry, &strMessage))
        ReportQueueError(&m_pPlayQueueEntry, strMessage, "playing");

    // When the slot no longer holds the entry (the engine emptied it or the error report cleaned
    // up), only the R2 with the numbers 99 9999 9999 goes out.
    if (m_pPlayQueueEntry == pEntry)
    {
        pEntry->m_eQueueStatus = QST_PLAYED;
        SendStatusLine(pEntry, "R2", "Successfully stopped the current play.", true);
        // bQuiet drops only the R0; the R2 is always sent.
        if (!bQuiet)
            SendStatusLine(pEntry, "R0", "Stopped Play because of StopCurrentPlay.", true);
        CleanupPlay(&m_pPlayQueueEntry, "stopping play");
    }
    else
        SendStatus("R2 99 9999 9999 Successfully stopped the current play.", true);
    m_strCaption.clear();
}

// The abort waits at most 1000 ms. After that, one copy-pass step on the slot deals with the
// aborted entry.
void CCardovellineApp::StopCopyLane(CQueue** ppSlot, bool bBackground)
{
    if (!*ppSlot)
        return;
    // Waits for the worker with the global lock free: the worker's reply lines take it.
    (*ppSlot)->m_CopyJob.AbortAndWait(1000);
    ProcessCopyQueue(ppSlot, bBackground);
}

void CCardovellineApp::StopCopyLaneForStopAll(CQueue** ppSlot, bool bBackground)
{
    CQueue* pEntry = *ppSlot;
    if (!pEntry)
        return;
    // A recording's copy out answers for itself.
    const bool bCopyIn = pEntry->m_eQueueLevelDesired >= QL_COPY && pEntry->m_eQueueLevelDesired <= QL_PLAY;
    // The level is read before this call, which runs a copy-pass step on the entry, so the choice
    // rests on the level the entry had when the stop began.
    StopCopyLane(ppSlot, bBackground);
    // Answered unless the copy was done first, or its attempt already failed
    // with an R0 of its own. Any other copy ends in its error: a worker that
    // outlives the wait ends aborted, and a step left in the lane ends at
    // the next pass, as the stop is still asked for.
    if (bCopyIn && pEntry->m_eQueueStatus != QST_COPIED)
        SendCopyFailure(pEntry, "Aborted due to StopAllOperations.");
}

// Runs at most once a second per channel. The stamp is set again at the end, so a slow stop starts
// its second from when it finished. The play, buffer, last-frame, copy and record slots are
// stopped whatever their channel; only the record siblings and the final loop look at channels.
void CCardovellineApp::StopAllOperations(int32_t nChannel)
{
    if (WithinStopGuard(m_LastStopAllTicks, nChannel, GetTicks64()))
        return;
    m_LastStopAllTicks[nChannel] = GetTicks64();

    // Play.
    if (CQueue* pEntry = m_pPlayQueueEntry)
    {
        m_strLastPlayedFile = pEntry->m_strFilename;
        m_strLastPlayedTime = StatusDateTimeText(m_TickTime);
        std::string strMessage;
        if (CGraph* pGraph = pEntry->GetGraph(m_eGraphType))
            pGraph->StopCurrentPlay(&m_pPlayQueueEntry, &strMessage);
        if (m_pPlayQueueEntry == pEntry)
        {
            pEntry->m_eQueueStatus = QST_PLAYED;
            // The play's R0 is kept as the pending message rather than sent, so it goes out after
            // the command's own reply.
            m_strPendingMessage = StrFormat("R0 %d %d %" PRId64 " Stopped Play because of StopAllOperations.",
                                            pEntry->m_nChannel, pEntry->m_nSequence, pEntry->m_n64RequestId);
        }
        else
            SendStatus("R2 99 9999 9999 Successfully stopped the current play.", true);
        // Runs in both branches; if the engine already emptied the slot, it does nothing.
        CleanupPlay(&m_pPlayQueueEntry, "stopping play");
        m_strCaption.clear();
    }

    // Held last frame.
    CleanupPlay(&m_pLastFrameQueueEntry, "stopping play");

    // Buffer.
    if (CQueue* pEntry = m_pBufferQueueEntry)
    {
        // The note already ends in "\n".
        WriteTechLog(StrFormat("Stop All Operation File Buffered %s\n", pEntry->m_strFilename.c_str()));
        m_strLastBufferedFile = pEntry->m_strFilename;
        m_strLastBufferedTime = StatusDateTimeText(m_TickTime);
        std::string strMessage;
        if (CGraph* pGraph = pEntry->GetGraph(m_eGraphType))
            pGraph->StopCurrentPlay(&m_pBufferQueueEntry, &strMessage);
        if (m_pBufferQueueEntry == pEntry)
        {
            pEntry->m_eQueueStatus = QST_PLAYED;
            SendStatusLine(pEntry, "R2", "Successfully stopped the current Buffer.", true);
        }
        else
            SendStatus("R2 99 9999 9999 Successfully stopped the current Buffer.", true);
        // Nothing queued is buffered or played until a new request raises its level again.
        for (CQueue* pOther : m_QueueArray)
            if (pOther->m_eQueueLevelDesired >= QL_COPY && pOther->m_eQueueLevelDesired <= QL_PLAY &&
                pOther->m_eQueueStatus < QST_PLAYED)
                pOther->m_eQueueLevelDesired = QL_COPY;
        CleanupPlay(&m_pBufferQueueEntry, "stopping Buffer");
    }

    // Copy lanes.
    StopCopyLaneForStopAll(&m_pCopyQueueEntry, false);
    StopCopyLaneForStopAll(&m_pBackgroundCopyQueueEntry, true);

    // Recording.
    CQueue* pStoppedRecording = nullptr;
    if (CQueue* pEntry = m_pRecordQueueEntry)
    {
        m_strLastRecordedFile = pEntry->m_strFilename;
        m_strLastRecordedTime = StatusDateTimeText(m_TickTime);
        // The level is set to record-stop before calling the engine's Record, so that call sees
        // the stop level.
        pEntry->m_eQueueLevelDesired = QL_RECORD_STOP;
        std::string strMessage;
        if (CGraph* pGraph = pEntry->GetGraph(m_eGraphType))
            pGraph->Record(pEntry, &strMessage);
        if (m_pRecordQueueEntry == pEntry)
        {
            pEntry->m_eQueueStatus = QST_RECORD_STOPPED;
            SendStatusLine(pEntry, "R1", "Successfully stopped the current Record.", true);
        }
        else
            SendStatus("R1 99 9999 9999 Successfully stopped the current Record.", true);
        // The stopped recording keeps RecordStop, so the copy pass copies it out.
        if (pEntry->m_eQueueStatus == QST_RECORD_STOPPED)
            pStoppedRecording = pEntry;
        // Other record-level entries on the recording's channel go back to QL_QUEUE. The stopped
        // recording keeps its level so it can be copied out.
        for (CQueue* pOther : m_QueueArray)
            if (pOther != pStoppedRecording && pOther->m_nChannel == pEntry->m_nChannel &&
                (pOther->m_eQueueLevelDesired == QL_RECORD_BUFFER || pOther->m_eQueueLevelDesired == QL_RECORD ||
                 pOther->m_eQueueLevelDesired == QL_RECORD_STOP))
                pOther->m_eQueueLevelDesired = QL_QUEUE;
        CleanupRecord(&m_pRecordQueueEntry, "stopping Record");
    }

    // The channel's other live entries.
    for (CQueue* pOther : m_QueueArray)
        if (pOther != pStoppedRecording && pOther->m_nChannel == nChannel &&
            pOther->m_eQueueStatus >= QST_BUFFER_INIT && pOther->m_eQueueStatus < QST_DONE)
        {
            // Entries of the named channel whose status is from QST_BUFFER_INIT up to, but not
            // including, QST_DONE lose their level and wait for a new request.
            pOther->m_eQueueLevelDesired = QL_QUEUE;
            if (pOther != m_pPlayQueueEntry)
                SendStatusLine(pOther, "R0", "Stopped because of StopAllOperations 7.", true);
        }

    // The stamp is set again after the work, as described above.
    m_LastStopAllTicks[nChannel] = GetTicks64();
}

// Checks all six slots, then whether the entry's copy worker is still busy; either one keeps the
// entry.
bool CCardovellineApp::CanDeleteEntry(const CQueue* pEntry) const
{
    const auto slots = SlotEntries();
    return std::find(slots.begin(), slots.end(), pEntry) == slots.end() && !pEntry->m_CopyJob.IsBusy();
}

// Every worker is told to abort before any join, so they all wind down at the same time. The joins
// share one deadline, so the whole wait is at most nWaitMs, not nWaitMs per worker. JoinUntil
// comes first in the &&, so every worker is still joined after one has failed.
bool CCardovellineApp::AbortCopyWorkers(int nWaitMs)
{
    for (CQueue* pEntry : m_QueueArray)
        pEntry->m_CopyJob.m_bAbort = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nWaitMs);
    bool bAllEnded = true;
    for (CQueue* pEntry : m_QueueArray)
        bAllEnded = pEntry->m_CopyJob.JoinUntil(deadline) && bAllEnded;
    return bAllEnded;
}
