// Play-time operations of the board engine: starting a buffered file, the
// per-tick poll for position and completion with the PlayTo, PauseAt and
// StopTime rules, pause and resume, frame-accurate seek through the clip's
// index, stop and clean-up, and the level operations.
#include "engines/board/stradis_graph.h"

#include "engines/board/stradis_index_job.h"

#include "queue/queue_entry.h"
#include "engines/board/stradis_library.h"
#include "engines/board/stradis_log.h"
#include "platform/sys/clock.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>

namespace
{
CStradisLibrary& Lib() { return CStradisLibrary::Instance(); }
const char* Name(const CQueue* e) { return e->m_strFilename.c_str(); }
int64_t Now() { return sys::Clock().Ticks(); }
// Frames to 100-nanosecond units at a rate in frames per second x 1000.
int64_t FramesTo100ns(int64_t frames, int64_t fpsX1000) { return frames * 1000 * 10000000 / fpsX1000; }
} // namespace

bool CStradisGraph::Play(CQueue* e, std::string* pstrError)
{
    if (m_hStradisDecoder == 0 || m_hStradisSettings == 0)
    {
        *pstrError = ErrorText("No decoder");
        return false;
    }
    TakeBoardSwitches();
    if (e->m_eQueueStatus == QST_BUFFERED)
        return StartBufferedFile(e, pstrError);
    if (e->m_eQueueStatus != QST_PLAYING && e->m_eQueueStatus != QST_PAUSED)
        return false;
    // The board has passed on from this file by itself: it aired to its end,
    // whether or not the board could give a position meanwhile.
    if (m_bBoardPassedOn)
        return CompletePlay(e, false);
    // A file waiting behind another on the board is not on air: what the
    // board reports belongs to the other file.
    if (!IsBoardCurrent() && std::find(s_BoardFiles.begin(), s_BoardFiles.end(), this) != s_BoardFiles.end())
        return true;
    if (m_bNeedsStart && IsBoardCurrent() && e->m_eQueueStatus == QST_PLAYING)
    {
        if (!StartWaitingFile(e, pstrError))
            return false;
        if (e->m_eQueueStatus == QST_PLAYED)
            return true;
    }
    // A finished report completes the file on this poll, position or not.
    if (BoardReportsDone())
        return CompletePlay(e, true);
    switch (PollPosition(e, pstrError))
    {
    case PollOutcome::Failed:
        return false;
    case PollOutcome::TickOver:
        return true;
    case PollOutcome::Continue:
        break;
    }
    return m_bFileDone ? CompletePlay(e, false) : true;
}

bool CStradisGraph::StartBufferedFile(CQueue* e, std::string* pstrError)
{
    StradisLog("Play m_eQueueStatus=QST_BUFFERED Filename: %s", Name(e));
    if (m_nPlayingQueueCount == 1)
    {
        m_bFileDone = false;
        const int32_t r = Lib().FileCommand(m_hStradisDecoder, FILE_PLAY, 0);
        if (r != 0)
        {
            StradisLog("CStradisGraph::Play: StradisDecoder_File_Command-FILE_PLAY Filename: %s ERROR: %d", Name(e), r);
            const int32_t nError = Lib().GetLastError();
            if (nError != kStradisErrorAlreadyPlaying && !AiredWithoutStart(e))
                return FailWithLibraryText(pstrError, "Failed to play.", nError);
        }
        e->m_n64LastTimeIn100NanoSeconds = 0;
    }
    m_bNeedsStart = false;
    RestartStallWatch();
    e->m_eQueueStatus = QST_PLAYING;
    StradisLog("CStradisGraph::Play: pQueueEntry->m_eQueueStatus = QST_PLAYING");
    return true;
}

bool CStradisGraph::StartWaitingFile(CQueue* e, std::string* pstrError)
{
    m_bNeedsStart = false;
    m_bFileDone = false;
    RestartStallWatch();
    if (StradisLoggedCall(StrFormat("CStradisGraph::Play: StradisDecoder_File_Command FILE_PLAY Filename: %s", Name(e)),
                          [&] { return Lib().FileCommand(m_hStradisDecoder, FILE_PLAY, 0); }) == 0)
        return true;
    const int32_t nError = Lib().GetLastError();
    if (nError == kStradisErrorAlreadyPlaying)
        return true;
    if (!AiredWithoutStart(e))
        return FailWithLibraryText(pstrError, "Failed to play.", nError);
    CompletePlay(e, true);
    return true;
}

bool CStradisGraph::AiredWithoutStart(const CQueue* e)
{
    // The report of the board's move to this file may have come since the last poll.
    TakeBoardSwitches();
    if (!m_bReachedBySwitch || !IsBoardCurrent() || Lib().FileWaitForDone(m_hStradisDecoder, 0) != 0)
        return false;
    StradisLog("CStradisGraph::Play: the board reached %s by itself and played it to its end", Name(e));
    return true;
}

bool CStradisGraph::BoardReportsDone()
{
    if (m_bFileDone || Lib().FileWaitForDone(m_hStradisDecoder, 0) != 0)
        return false;
    const int64_t now = Now();
    StradisLog("CStradisGraph::Play: WaitForDone-Complete m_n64IgnoreCompletesUntilAfterMS: %" PRId64
               " n64Now: %" PRId64 "\n",
               m_n64IgnoreCompletesUntilAfterMS, now);
    if (now < m_n64IgnoreCompletesUntilAfterMS)
        return false; // the stopped file's report
    m_bFileDone = true;
    return true;
}

CStradisGraph::PollOutcome CStradisGraph::PollPosition(CQueue* e, std::string* pstrError)
{
    const int64_t fps = FramesPerSecondX1000();
    StradisDecoderInfo info;
    Lib().DecoderGetInfo(m_hStradisDecoder, &info);
    StradisLog("Info.nFrame: %d Info.nDisplayedFrameIndex: %d", info.nFrame, info.nDisplayedFrameIndex);
    // "Unavailable for now", or a frame count beyond the file's own total, is no position.
    const bool bNoPosition = info.nFrame == -1 || info.nDisplayedFrameIndex == -1 ||
                             (info.nFrameTotal > 0 && info.nFrame > info.nFrameTotal);
    const int64_t frame = std::max(m_nCurrentStradisFrame, 0) + std::max(info.nFrame, 0);
    switch (RecordPollForStall(e, bNoPosition ? -1 : frame))
    {
    case PlayProgress::Moving:
        break;
    case PlayProgress::FrameStoodStill:
        StradisLog("CStradisGraph::Play: the board stopped advancing Filename: %s Frame: %" PRId64, Name(e),
                   m_n64StallFrame);
        *pstrError = ErrorText(StrFormat("The board stopped advancing at frame %" PRId64 ".", m_n64StallFrame));
        return PollOutcome::Failed;
    case PlayProgress::NoPosition:
        StradisLog("CStradisGraph::Play: the board gave no position for %" PRId64 " ms Filename: %s",
                   m_n64NoPositionMs, Name(e));
        *pstrError = ErrorText(StrFormat("The board gave no position for %" PRId64 " s.", kNoPositionLimitMs / 1000));
        return PollOutcome::Failed;
    }
    if (bNoPosition)
        return PollOutcome::TickOver;

    e->m_n64CurrentFrame = frame;
    const int64_t previous = e->m_n64LastTimeIn100NanoSeconds;
    e->m_n64CurrentTimeIn100NanoSeconds = FramesTo100ns(e->m_n64CurrentFrame, fps);
    const int64_t positionMs = e->m_n64CurrentTimeIn100NanoSeconds / 10000;
    StradisLog("Play: Current time MS = %" PRId64 " Total Time MS = %" PRId64, positionMs,
               int64_t(info.nFrameTotal) * 1000 / 30);
    if (positionMs > 3600000)
        StradisLog("Play: position beyond one hour: %" PRId64 " ms Filename: %s", positionMs, Name(e));
    if (previous > 36000000000LL)
        StradisLog("Play: previous position beyond one hour: %" PRId64 " Filename: %s", previous, Name(e));
    if (e->m_n64CurrentTimeIn100NanoSeconds < 0 ||
        std::llabs(e->m_n64CurrentTimeIn100NanoSeconds - previous) > 10000000)
        StradisLog("Play: position moved from %" PRId64 " to %" PRId64, previous, e->m_n64CurrentTimeIn100NanoSeconds);

    // A position below the previous one: the frame counter restarted for the next queued file.
    if (m_nSkipCutChecks > 0)
        --m_nSkipCutChecks;
    else if (!m_bFileDone && e->m_n64CurrentTimeIn100NanoSeconds < previous)
    {
        m_bFileDone = true;
        StradisLog("Play::WaitForDone-Timeout-NextCut m_n64CurrentTimeIn100NanoSeconds=%" PRId64
                   " m_n64LastTimeIn100NanoSeconds=%" PRId64,
                   e->m_n64CurrentTimeIn100NanoSeconds, previous);
    }
    e->m_n64LastTimeIn100NanoSeconds = e->m_n64CurrentTimeIn100NanoSeconds;
    if (!m_bFileDone && ApplyTimeRules(e, positionMs, pstrError))
        return PollOutcome::TickOver;
    return PollOutcome::Continue;
}

bool CStradisGraph::ApplyTimeRules(CQueue* e, int64_t n64PositionMs, std::string* pstrError)
{
    IStradisHost& host = StradisHost();
    if (e->m_n64PlayToMS != 0 && n64PositionMs > e->m_n64PlayToMS)
    {
        m_n64IgnoreCompletesUntilAfterMS = Now() + kStaleDoneWindowMs;
        StradisLog("Play::WaitForDone-Timeout-PlayToTime m_nPlayingQueueCount = %d "
                   "m_n64IgnoreCompletesUntilAfterMS: %" PRId64 " n64Now: %" PRId64 "\n",
                   m_nPlayingQueueCount, m_n64IgnoreCompletesUntilAfterMS, Now());
        host.StopCurrentPlay();
        m_n64IgnoreCompletesUntilAfterMS = Now() + kStaleDoneWindowMs;
        StradisLog("Play::WaitForDone-Timeout-PlayToTime2 m_nPlayingQueueCount = %d "
                   "m_n64IgnoreCompletesUntilAfterMS: %" PRId64 " n64Now: %" PRId64 "\n",
                   m_nPlayingQueueCount, m_n64IgnoreCompletesUntilAfterMS, Now());
        return true;
    }
    if (e->m_n64PauseAtMS != 0 && e->m_eQueueStatus == QST_PLAYING && n64PositionMs > e->m_n64PauseAtMS)
        PauseAtPausePoint(e, pstrError);
    if (e->m_n64StopTimeMS != 0 && host.TickTimeOfDayMs() >= e->m_n64StopTimeMS)
    {
        StradisLog("Play::WaitForDone-Timeout-StopTime m_nPlayingQueueCount = %d\n", m_nPlayingQueueCount);
        // As after a PlayTo cut, the stopped file's finished report is not this entry's end.
        m_n64IgnoreCompletesUntilAfterMS = Now() + kStaleDoneWindowMs;
        host.StopCurrentPlay();
        return true;
    }
    return false;
}

void CStradisGraph::PauseAtPausePoint(CQueue* e, std::string* pstrError)
{
    CQueue* slot = e;
    if (Pause(&slot, true, pstrError))
    {
        // The pause point is used once: a resume plays on.
        e->m_n64PauseAtMS = 0;
        m_bPauseAtFailureSent = false;
    }
    else if (!m_bPauseAtFailureSent)
    {
        // The pause point stays (the next poll tries again); the failure goes to the client once.
        m_bPauseAtFailureSent = true;
        StradisLog("Play::WaitForDone-Timeout-PauseAtTime failed: %s", pstrError->c_str());
        StradisHost().SendStatusLine(e, "R4", *pstrError);
    }
    StradisLog("Play::WaitForDone-Timeout-PauseAtTime m_nPlayingQueueCount = %d\n", m_nPlayingQueueCount);
}

bool CStradisGraph::CompletePlay(CQueue* e, bool bBoardEnded)
{
    m_bFileDone = false;
    StradisLog("Play::Complete m_nPlayingQueueCount = %d Filename: %s\n", m_nPlayingQueueCount, Name(e));
    e->m_eQueueStatus = QST_PLAYED;
    StradisLog("CStradisGraph::Play: pQueueEntry->m_eQueueStatus = QST_PLAYED");
    // The board has moved on to the next queued file, or has ended this one
    // with the next already queued: this one is no longer on it. A board that
    // ended the file did not pass on by itself: the next file must be started.
    if (IsBoardCurrent() && s_BoardFiles.size() > 1)
    {
        s_BoardFiles.pop_front();
        if (bBoardEnded)
            s_BoardFiles.front()->m_bNeedsStart = true;
        else
            ExpectBoardSwitch(); // its position restarted: the board's switch report is this move
    }
    return true;
}

void CStradisGraph::RestartStallWatch()
{
    m_n64StallFrame = -1;
    m_n64StillMs = m_n64NoPositionMs = 0;
    m_n64LastPollMs = -1;
    m_bLastPollHadPosition = false;
}

CStradisGraph::PlayProgress CStradisGraph::RecordPollForStall(const CQueue* e, int64_t n64Frame)
{
    const int64_t now = Now();
    // A pause holds the frame, and after a stop the board's end of a file waits to be seen.
    if (e->m_eQueueStatus != QST_PLAYING || now < m_n64IgnoreCompletesUntilAfterMS)
    {
        RestartStallWatch();
        return PlayProgress::Moving;
    }
    const bool bFollowsPoll = m_n64LastPollMs >= 0;
    const int64_t elapsed = bFollowsPoll ? now - m_n64LastPollMs : 0;
    const bool bFollowsPosition = bFollowsPoll && m_bLastPollHadPosition;
    m_n64LastPollMs = now;
    m_bLastPollHadPosition = n64Frame >= 0;
    if (n64Frame < 0)
    {
        // No evidence either way on the frame: the still time neither grows nor restarts.
        if (bFollowsPoll && !bFollowsPosition)
            m_n64NoPositionMs += elapsed;
        return m_n64NoPositionMs > kNoPositionLimitMs ? PlayProgress::NoPosition : PlayProgress::Moving;
    }
    m_n64NoPositionMs = 0;
    if (n64Frame != m_n64StallFrame)
    {
        m_n64StallFrame = n64Frame;
        m_n64StillMs = 0;
        return PlayProgress::Moving;
    }
    // Only the time between two polls that both gave this frame counts.
    if (bFollowsPosition)
        m_n64StillMs += elapsed;
    return m_n64StillMs > kStallLimitMs ? PlayProgress::FrameStoodStill : PlayProgress::Moving;
}

bool CStradisGraph::Pause(CQueue** ppSlot, bool bPause, std::string* pstrError)
{
    CQueue* e = *ppSlot;
    if (!e)
        return true;
    const bool bActs = (bPause && e->m_eQueueStatus == QST_PLAYING) || (!bPause && e->m_eQueueStatus == QST_PAUSED);
    // The board pauses and plays only the file on air; a file waiting behind it is not playing yet.
    if (bActs && (m_hStradisDecoder == 0 || m_hStradisSettings == 0 || !IsBoardCurrent()))
    {
        StradisLog("CStradisGraph::Pause: not on air Filename: %s", Name(e));
        *pstrError = ErrorText("Error. No file currently playing.");
        return false;
    }
    if (bPause && e->m_eQueueStatus == QST_PLAYING)
    {
        const int32_t r =
            StradisLoggedCall(StrFormat("CStradisGraph::Pause: StradisDecoder_File_Command FILE_PAUSE Filename: %s", Name(e)),
                              [&] { return Lib().FileCommand(m_hStradisDecoder, FILE_PAUSE, 0); });
        if (r != 0)
        {
            StradisLog("CStradisGraph::Pause: StradisDecoder_File_Command-FILE_PAUSE Filename: %s ERROR: %d", Name(e), r);
            return FailWithLibraryText(pstrError, "Can't pause. Stradis error.");
        }
        e->m_eQueueStatus = QST_PAUSED;
        e->m_bStateChanged = true;
        return true;
    }
    if (!bPause && e->m_eQueueStatus == QST_PAUSED)
    {
        m_bFileDone = false;
        if (StradisLoggedCall(StrFormat("CStradisGraph::Pause: StradisDecoder_File_Command FILE_PLAY Filename: %s", Name(e)),
                              [&] { return Lib().FileCommand(m_hStradisDecoder, FILE_PLAY, 0); }) != 0)
            return FailWithLibraryText(pstrError, "Can't pause. Stradis error.");
        RestartStallWatch();
        e->m_eQueueStatus = QST_PLAYING;
        e->m_bStateChanged = true;
    }
    return true;
}

bool CStradisGraph::Seek(CQueue** ppSlot, int64_t n64Position, std::string* pstrError)
{
    CQueue* e = *ppSlot;
    // Only the file on air is repositioned: the board's position is that file's.
    if (!e || m_hStradisDecoder == 0 || m_hStradisSettings == 0 || !IsBoardCurrent())
    {
        *pstrError = ErrorText("Error. No file currently playing.");
        return false;
    }
    StradisLog("Seek n64StartTimeIn100NS=%" PRId64 " Filename: %s\n", n64Position, Name(e));
    n64Position = std::max<int64_t>(n64Position, 0);
    const int64_t last = std::max<int64_t>(e->m_n64LengthIn100NanoSeconds - 333000, 0);
    const bool bToEnd = n64Position >= last;
    if (bToEnd)
        n64Position = last;

    StradisDecoderInfo info;
    Lib().DecoderGetInfo(m_hStradisDecoder, &info);
    StradisLog("Info.nFrame: %d Info.nDisplayedFrameIndex: %d", info.nFrame, info.nDisplayedFrameIndex);
    const int32_t nStartingFrame = std::max(m_nCurrentStradisFrame, 0) + Lib().DecoderGetFrame(m_hStradisDecoder);

    const int64_t fps = FramesPerSecondX1000();
    int32_t nTarget = static_cast<int32_t>((n64Position + 100000) * fps / 10000000000LL);
    if (nTarget <= 1)
        nTarget = 2;
    e->m_n64CurrentFrame = nTarget;

    // Decoding reaches the target only from an entry point at or before it,
    // in either direction; the steps forward from there land on it exactly.
    int64_t n64EntryBytes = 0;
    int32_t nEntryFrame = 0;
    if (Lib().IndexGetEntryPointByFrame64(m_hStradisSettings, nTarget, FINDMODE_PREVIOUS, &n64EntryBytes,
                                          &nEntryFrame) != 0)
        return FailWithLibraryText(pstrError, "");
    // An index that answers an entry point after the target cannot reach it.
    if (nEntryFrame > nTarget)
    {
        *pstrError = ErrorText(StrFormat("Error. The index gave entry point %d after frame %d.", nEntryFrame, nTarget));
        return false;
    }
    RestartStallWatch();
    e->m_n64CurrentTimeIn100NanoSeconds = e->m_n64LastTimeIn100NanoSeconds = FramesTo100ns(nTarget, fps);

    if (nTarget == nStartingFrame + 1)
    {
        if (Lib().FileCommand(m_hStradisDecoder, FILE_NEXT_FRAME, 1) != 0)
            return FailWithLibraryText(pstrError, "");
    }
    else
    {
        const bool bPaused = e->m_eQueueStatus == QST_PAUSED || e->m_eQueueStatus <= QST_BUFFERED;
        if (Lib().FileSetPosition64(m_hStradisDecoder, n64EntryBytes, bPaused ? 1 : 0) != 0)
            return FailWithLibraryText(pstrError, "");
        m_nCurrentStradisFrame = std::max(nEntryFrame - 2, 0);
        // The frame counter restarts at the entry point: the next polls must
        // not take that for the switch to the next file.
        m_nSkipCutChecks = 2;
        // Decoding resumes at the entry point; step on to the target itself.
        if (nTarget > nEntryFrame && Lib().FileCommand(m_hStradisDecoder, FILE_NEXT_FRAME, nTarget - nEntryFrame) != 0)
            return FailWithLibraryText(pstrError, "");
    }
    StradisLog("CStradisGraph::Seek nStartingFrame: %d, m_n64CurrentFrame: %" PRId64 ", nResultingFrame: %d, "
               "m_n64CurrentTimeIn100NanoSeconds: %" PRId64 ", m_nCurrentStradisFrame: %d\n",
               nStartingFrame, e->m_n64CurrentFrame, nEntryFrame, e->m_n64CurrentTimeIn100NanoSeconds,
               m_nCurrentStradisFrame);
    return true;
}

bool CStradisGraph::StopCurrentPlay(CQueue** ppSlot, std::string* pstrError)
{
    CQueue* e = *ppSlot;
    if (!e)
        return true;
    StradisLog("CStradisGraph::StopCurrentPlay: StradisDecoder_File_Command-FILE_STOP Filename: %s", Name(e));
    // Only the file on the output is stopped; a file still waiting is taken off in the clean-up.
    if (m_hStradisDecoder == 0 || !IsBoardCurrent())
        return true;
    // A failed stop is logged with its code; the clean-up that follows takes the file off.
    if (StopBoardFile("StopCurrentPlay", e) != 0)
        StradisLog("CStradisGraph::StopCurrentPlay: StradisDecoder_File_Command-FILE_STOP Filename: %s ERROR: %d",
                   Name(e), Lib().GetLastError());
    return true;
}

void CStradisGraph::CleanupPlay(CQueue** ppSlot, std::string strReason)
{
    StradisLog("CStradisGraph::CleanupPlay Start.");
    CloseDroppedFiles();
    CQueue* e = *ppSlot;
    // An index still being loaded or built for this file goes on its own
    // thread with its settings handle; once the library returns, the file is
    // closed and the settings deleted (CloseDroppedFiles).
    DropIndexJob("CleanupPlay");
    if (m_hStradisDecoder != 0 && m_hStradisSettings != 0)
    {
        if (IsBoardCurrent())
        {
            // This file is on the output: stop it (its lingering "done" is
            // ignored). A file queued behind it moves up and is started by its own entry.
            StopBoardFile("CleanupPlay", e);
            if (s_BoardFiles.size() > 1)
                s_BoardFiles[1]->m_bNeedsStart = true;
        }
        // Closing takes only this file off the board (wherever it waits); the clip on air stays.
        if (FileOpenOnBoard())
            CloseBoardFile("CleanupPlay");
    }
    ForgetBoardFile();
    if (m_bSettingsWentWithJob)
        StradisLog("CStradisGraph::CleanupPlay: StradisDecoder_File_Close and StradisDecoderSettings_Delete - Deferred - "
                   "the file is closed and its settings deleted once the index job returns");
    else if (m_hStradisSettings == 0)
        StradisLog("CStradisGraph::CleanupPlay: StradisDecoderSettings_Delete - Not Called - m_hStradisSettings == "
                   "INVALID_STRADIS_HANDLE");
    else
    {
        DeleteSettings("CleanupPlay", m_hStradisSettings);
        m_hStradisSettings = 0;
    }
    DecreasePlayingCount();
    StradisLog("CStradisGraph::CleanupPlay: --m_nPlayingQueueCount = %d", m_nPlayingQueueCount);
    *ppSlot = nullptr;
}

void CStradisGraph::SetVolumeBalance()
{
    if (m_hStradisDecoder == 0)
        return;
    IStradisHost& host = StradisHost();
    Lib().AudioLevelSetVolBal(m_hStradisDecoder, host.Volume() / 100.0, (host.Balance() - 100) / 100.0);
}

double CStradisGraph::GetLevelInDB(int32_t nLevel)
{
    if (m_hStradisDecoder == 0)
        return 0.0;
    const double gain = Lib().AudioIncrementalGain(m_hStradisDecoder);
    const double atMinimum = Lib().AudioFullScaleOutputLevelAtMinimum(m_hStradisDecoder);
    const double difference = Lib().AudioBalancedGainDifference(m_hStradisDecoder);
    const int32_t minimum = Lib().AudioMinimumLevelSetting(m_hStradisDecoder);
    const int32_t maximum = Lib().AudioMaximumLevelSetting(m_hStradisDecoder);
    return double(nLevel) * double(maximum - minimum) * gain + atMinimum + difference;
}

int32_t CStradisGraph::GetLevelFromDB(double dLevelInDB)
{
    if (m_hStradisDecoder == 0)
        return 0;
    const double atMinimum = Lib().AudioFullScaleOutputLevelAtMinimum(m_hStradisDecoder);
    const double offset = atMinimum + Lib().AudioBalancedGainDifference(m_hStradisDecoder);
    const double span = Lib().AudioFullScaleOutputLevelAtMaximum(m_hStradisDecoder) - atMinimum;
    if (span == 0.0)
        return 0; // a board without an audio range has only level 0
    const double level = std::trunc((dLevelInDB - offset) / span * 100.0);
    return static_cast<int32_t>(std::clamp(level, double(INT32_MIN), double(INT32_MAX)));
}

void CStradisGraph::SetVideoLevels()
{
    IStradisHost& host = StradisHost();
    const StradisVideoLevels v = host.VideoLevels();
    // While the index job runs on the settings handle the levels wait: the
    // next buffering call after it sets them.
    if (!IndexJobRunning())
    {
        Lib().SetVideoLevelsEnable(m_hStradisSettings, 1);
        Lib().SetVideoLevels(m_hStradisSettings, v.dGain, v.dBrightness, v.dGamma, v.dSaturation, v.dHue, 0);
    }
    Lib().GenLockSet(m_hStradisDecoder, host.GenLock() ? 1 : 0);
    StradisLog("CStradisGraph::SetVideoLevels: Success");
}

void CStradisGraph::SetHSyncAndChromaTiming()
{
    IStradisHost& host = StradisHost();
    Lib().GenLockSetOffsetNS(m_hStradisDecoder, host.HorzTimingNs());
    Lib().DencSetChromaPhaseDeg(m_hStradisDecoder, host.ChromaPhaseDegrees());
}
