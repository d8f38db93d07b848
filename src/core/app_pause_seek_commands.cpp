// The commands that act on work under way: StopQueueEntry, StopAllOperations,
// Pause and Seek.
#include <chrono>
#include <thread>
#include <strings.h>

#include "core/cardovelline_app.h"
#include "common/decimal_text.h"
#include "queue/queue_entry.h"
#include "core/request_filename.h"
#include "core/tick_play_status.h"
#include "common/time_helpers.h"
#include "platform/sys/str_format.h"
#include "engines/graph.h"

namespace
{
// Keys compare without regard to case through strcasecmp, so "filename" and "FILENAME" both match
// "Filename".
bool KeyIs(const std::string& key, const char* name) { return strcasecmp(key.c_str(), name) == 0; }

constexpr const char* kNoEngineText = "Error. No play-out engine for this graph kind.";
} // namespace

// Unlike FindQueueEntry, this matches on channel, sequence and request id alone, with no path or
// file name. It returns the first match in queue order, or null when none matches.
CQueue* CCardovellineApp::FindQueueEntryByNumbers(int32_t nChannel, int32_t nSequence, int64_t n64RequestId) const
{
    for (CQueue* pEntry : m_QueueArray)
        if (pEntry->m_nChannel == nChannel && pEntry->m_nSequence == nSequence &&
            pEntry->m_n64RequestId == n64RequestId)
            return pEntry;
    return nullptr;
}

// Lengths are in 100-nanosecond units, so dividing by 10000 gives milliseconds. For example, a
// length of 600,000,000 (60 s) with a current time of 150,000,000 leaves 45,000 ms.
void CCardovellineApp::SendTimeLeft(CQueue* pEntry)
{
    // Here the time left runs to the clip's end, not to a play-to or pause point.
    const int64_t left = (pEntry->m_n64LengthIn100NanoSeconds - pEntry->m_n64CurrentTimeIn100NanoSeconds) / 10000;
    SendStatusLine(pEntry, "R3", TimeLeftStatusText(left, pEntry->m_n64CurrentFrame), false);
}

// If a parameter appears more than once, the last one wins, and unknown keys are ignored. The file
// name starts as "." and keeps that value unless a Filename parameter is given.
bool CCardovellineApp::StopQueueEntryCommand(int32_t nChannel, int32_t nSequence, int64_t n64RequestId,
                                             std::string strParams)
{
    std::string strPath, strFilename = ".", strMessage = "StopQueueEntry command";
    std::string key, value;
    while (GetNextParam(strParams, key, value))
    {
        if (KeyIs(key, "Filename"))
            SplitRequestFilename(value, strPath, strFilename);
        else if (KeyIs(key, "Message"))
            strMessage = value;
    }
    CQueue* pEntry = FindQueueEntry(nChannel, nSequence, n64RequestId, strPath, strFilename);
    // An entry that cannot be found gets no reply, yet the command still counts as handled.
    if (!pEntry)
        return true;

    bool bHandled = false, bCopyStopped = false;
    // The slot checks are separate ifs rather than an else chain, so an entry held in more than
    // one slot is stopped in each of them.
    if (pEntry == m_pCopyQueueEntry)
    {
        StopCopyLane(&m_pCopyQueueEntry, false);
        bHandled = bCopyStopped = true;
    }
    if (pEntry == m_pBackgroundCopyQueueEntry)
    {
        StopCopyLane(&m_pBackgroundCopyQueueEntry, true);
        bHandled = bCopyStopped = true;
    }
    if (pEntry == m_pBufferQueueEntry)
    {
        SendStatusLine(pEntry, "R0", StrFormat("Aborted Buffering due to %s.", strMessage.c_str()), true);
        // All operations on the channel are stopped before the buffer slot is cleaned up.
        StopAllOperations(nChannel);
        CleanupPlay(&m_pBufferQueueEntry, "buffering");
        bHandled = true;
    }
    if (pEntry == m_pPlayQueueEntry)
    {
        SendStatusLine(pEntry, "R0", StrFormat("Aborted Playing due to %s.", strMessage.c_str()), true);
        CleanupPlay(&m_pPlayQueueEntry, "playing");
        WriteTechLog("CCardovellineApp::OnTimer: m_pPlayQueueEntry = NULL");
        bHandled = true;
    }
    // The entry is marked as an error in every case, including when it sat in no slot and nothing
    // was stopped.
    pEntry->m_eQueueStatus = QST_ERROR;
    WriteTechLog("CCardovellineApp::OnTimer: pQueueEntry->m_eQueueStatus = QST_ERROR");
    // A stopped copy ends its request too, unless its attempt already
    // answered a failure of its own.
    const std::string strAborted = StrFormat("Aborted due to %s.", strMessage.c_str());
    if (bCopyStopped)
        SendCopyFailure(pEntry, CopyFailureText(pEntry, strAborted));
    else if (!bHandled)
        SendStatusLine(pEntry, "R0", strAborted, true);
    return true;
}

bool CCardovellineApp::StopAllOperationsCommand(int32_t nChannel, int32_t nSequence, int64_t n64RequestId)
{
    // Stops are guarded per channel. A second stop on the same channel inside the guard window
    // still answers R2 but does nothing else.
    if (WithinStopGuard(m_LastStopTicks, nChannel, GetTicks64()))
    {
        SendRequestLine({nChannel, nSequence, n64RequestId}, "R2",
                        "Success. StopAllOperations command being ignored because it came within 1 second.");
        return true;
    }
    StopAllOperations(nChannel);
    // A negative configured delay is clamped to zero. The sleep blocks the thread that handles
    // commands.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::max(0, m_nDelayAfterStopInMS)));
    // The stop time is recorded after the delay, so the guard window counts from the end of the
    // sleep.
    m_LastStopTicks[nChannel] = GetTicks64();
    SendRequestLine({nChannel, nSequence, n64RequestId}, "R2", "Success. Stopped Current Play.");
    return true;
}

bool CCardovellineApp::PauseCommand(int32_t nChannel, int32_t nSequence, int64_t n64RequestId,
                                    std::string strParams)
{
    // Only the presence of a key matters, not its value. With neither key given the command
    // unpauses, and if both are given the later one wins.
    bool bPause = false;
    std::string key, value;
    while (GetNextParam(strParams, key, value))
    {
        if (KeyIs(key, "Pause"))
            bPause = true;
        else if (KeyIs(key, "Restart"))
            bPause = false;
    }
    CQueue* pEntry = FindQueueEntryByNumbers(nChannel, nSequence, n64RequestId);
    if (!pEntry)
    {
        SendRequestLine({nChannel, nSequence, n64RequestId}, "R0", "Error. Can't pause. No file found.");
        return false;
    }
    const char* pszRefusal = nullptr;
    // Only these four pairs of request and status are refused; every other status is passed on to
    // the engine.
    if (bPause && pEntry->m_eQueueStatus == QST_PAUSED)
        pszRefusal = "Error. Can't pause. File is already paused.";
    else if (!bPause && pEntry->m_eQueueStatus == QST_PLAYING)
        pszRefusal = "Error. Can't unpause. File is already playing.";
    else if (!bPause && pEntry->m_eQueueStatus == QST_PLAYED)
        pszRefusal = "Error. Can't unpause. File is already finished.";
    else if (!bPause && pEntry->m_eQueueStatus == QST_RECORDING)
        pszRefusal = "Error. Can't unpause. File is already recording.";
    if (pszRefusal)
    {
        SendStatusLine(pEntry, "R0", pszRefusal, true);
        return false;
    }

    std::string strMessage;
    // The engine gets the address of a local copy, so anything it writes to that slot leaves the
    // application's own slots unchanged.
    CGraph* pGraph = pEntry->GetGraph(m_eGraphType);
    CQueue* pSlot = pEntry;
    if (!pGraph)
        SendStatusLine(pEntry, "R0", kNoEngineText, true);
    else if (pGraph->Pause(&pSlot, bPause, &strMessage))
        SendStatusLine(pEntry, "R2", bPause ? "Paused." : "Unpaused.", true);
    else
        SendStatusLine(pEntry, "R0", strMessage, true);
    // The time left is sent after every outcome, including a failed pause or a missing engine.
    SendTimeLeft(pEntry);
    return true;
}

bool CCardovellineApp::SeekCommand(int32_t nChannel, int32_t nSequence, int64_t n64RequestId, std::string strParams)
{
    int64_t n64PositionMS = 0;
    // The default is 29.97 frames per second. FramesFromStart converts with the rate in force when
    // that key is read, so a FrameRateX1000 that comes after it does not apply.
    int32_t nFrameRateX1000 = 29970;
    std::string key, value;
    while (GetNextParam(strParams, key, value))
    {
        if (KeyIs(key, "MSFromStart"))
            n64PositionMS = DecimalInt32(value);
        else if (KeyIs(key, "FramesFromStart"))
            n64PositionMS = FramesToMS(DecimalInt32(value), nFrameRateX1000);
        else if (KeyIs(key, "FrameRateX1000"))
            nFrameRateX1000 = DecimalInt32(value);
    }
    CQueue* pEntry = FindQueueEntryByNumbers(nChannel, nSequence, n64RequestId);
    if (!pEntry)
    {
        SendRequestLine({nChannel, nSequence, n64RequestId}, "R0", "Error. Can't seek. No file found.");
        return false;
    }
    const int64_t n64LengthMS = pEntry->m_n64LengthIn100NanoSeconds / 10000;
    // The position is clamped to the clip. For example, 90,000 ms on a 60 s clip becomes 60,000,
    // and a negative value becomes 0.
    n64PositionMS = std::max<int64_t>(0, std::min(n64PositionMS, n64LengthMS));
    // The play-from point is stored before the seek is tried, so it stays set even when the seek
    // fails.
    pEntry->m_n64PlayFromMS = n64PositionMS;

    std::string strMessage;
    bool bResult = false;
    CGraph* pGraph = pEntry->GetGraph(m_eGraphType);
    CQueue* pSlot = pEntry;
    if (pGraph)
        bResult = pGraph->Seek(&pSlot, n64PositionMS * 10000, &strMessage);
    else
        strMessage = kNoEngineText;

    // A finished entry plays again only when the seek worked and the play
    // pass will drive it: it is in the play slot, or it is the held last
    // frame and the play slot is free (it goes back there, and its end is
    // answered again). A stopped or done entry keeps its status.
    if (bResult && pEntry->m_eQueueLevelDesired == QL_PLAY && pEntry->m_eQueueStatus == QST_PLAYED &&
        n64PositionMS < n64LengthMS)
    {
        if (pEntry == m_pLastFrameQueueEntry && !m_pPlayQueueEntry)
        {
            m_pPlayQueueEntry = pEntry;
            m_pLastFrameQueueEntry = nullptr;
            WriteTechLog("CCardovellineApp::OnTimer: m_pPlayQueueEntry = last frame entry");
        }
        if (pEntry == m_pPlayQueueEntry)
        {
            pEntry->m_eQueueStatus = QST_PLAYING;
            WriteTechLog("CCardovellineApp::OnTimer: pQueueEntry->m_eQueueStatus = QST_PLAYING");
        }
    }
    if (bResult)
        SendStatusLine(pEntry, "R2", "Seek Successfully completed.", true);
    else
        SendStatusLine(pEntry, "R0", strMessage, true);
    SendTimeLeft(pEntry);
    return true;
}
