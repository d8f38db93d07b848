// Board-wide state, the engine object and buffering: the step ladder that
// opens, indexes and queues one file on the board, and the first-frame cue.
#include "engines/board/stradis_graph.h"

#include "queue/queue_entry.h"
#include "engines/board/stradis_dropped_files.h"
#include "engines/board/stradis_index_job.h"
#include "engines/board/stradis_library.h"
#include "engines/board/stradis_log.h"
#include "engines/board/stradis_video_standard.h"
#include "engines/media_info/audio_file_header.h"
#include "engines/media_info/stradis_index_location.h"
#include "platform/fs/path_map.h"
#include "platform/sys/clock.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>

// The one board handle all engines share; 0 before GlobalInit creates it, after GlobalDeInit, or
// when the create failed.
StradisHandle CStradisGraph::m_hStradisDecoder = 0;
// Files counted onto the board by Buffer; while it is 0 the next file does the board-wide setup
// (File_Init, defaults, volume), and later files skip it.
int32_t CStradisGraph::m_nPlayingQueueCount = 0;
bool CStradisGraph::m_bFileDone = false;
// Tick deadline set by StopBoardFile to kStaleDoneWindowMs after each stop.
int64_t CStradisGraph::m_n64IgnoreCompletesUntilAfterMS = 0;
// This program's copy of the board's queue, in queue order; the front is the file on air, and
// TakeBoardSwitches pops it when the board reports passing on.
std::deque<CStradisGraph*> CStradisGraph::s_BoardFiles;
// Switch reports the GUI thread has applied; s_n64SwitchesSeen minus this is the number still to
// apply.
int64_t CStradisGraph::s_n64SwitchesTaken = 0;
// Raised on each successful board create, so a file opened under an older generation is known to
// have gone with its deleted board.
uint32_t CStradisGraph::s_nBoardGeneration = 0;

namespace
{
CStradisLibrary& Lib() { return CStradisLibrary::Instance(); }

// The board's reports of passing to its next file, counted on the library's
// thread; the GUI thread applies them to its copy of the board's queue.
std::atomic<int64_t> s_n64SwitchesSeen{0};

// Runs on the library's thread when the board passes to its next file.
void StradisGraph_SwitchFunction(uint32_t, uint32_t, uint32_t)
{
    // Only an atomic counter is touched on this thread; the board queue itself is changed later by
    // the GUI thread in TakeBoardSwitches.
    s_n64SwitchesSeen.fetch_add(1);
    StradisTechLogFromAnyThread("StradisGraph_SwitchFunction m_bFileDone = true.");
}

const char* Name(const CQueue* e) { return e->m_strFilename.c_str(); }
int64_t Now() { return sys::Clock().Ticks(); }
} // namespace

CStradisGraph* CreateStradisGraph() { return new (std::nothrow) CStradisGraph(); }

void DeleteStradisGraph(CStradisGraph* pGraph) { delete pGraph; }

CStradisGraph::CStradisGraph() = default;

CStradisGraph::~CStradisGraph()
{
    // An engine that goes without its clean-up still releases what it holds;
    // an index job still running takes its settings handle along.
    DropIndexJob("~CStradisGraph");
    if (m_hStradisSettings != 0)
    {
        // Its file is closed whenever it is open, queued on the board or not.
        if (FileOpenOnBoard())
            CloseBoardFile("~CStradisGraph");
        DeleteSettings("~CStradisGraph", m_hStradisSettings);
    }
    // Takes every occurrence of this engine out of s_BoardFiles so no pointer to a deleted engine
    // stays there.
    ForgetBoardFile();
}

// Bit fields: hours from bit 26, minutes from 20, seconds from 13, frames from 7, plus bit 1; e.g.
// 1:02:03 frame 4 gives 0x04000000 | 0x00200000 | 0x6000 | 0x200 | 2 = 0x04206202.
uint32_t CStradisGraph::PackTimecode(int32_t nHours, int32_t nMinutes, int32_t nSeconds, int32_t nFrames)
{
    return (uint32_t(nHours) << 26) | (uint32_t(nMinutes) << 20) | (uint32_t(nSeconds) << 13) |
           (uint32_t(nFrames) << 7) | 2u;
}

void CStradisGraph::GlobalInit()
{
    StradisLog("CStradisGraph::GlobalInit: StradisDecoder_Create");
    // On failure the handle stays 0 and the generation is not raised; each later buffering then
    // fails at CreateStradisPlayGraph's board check.
    m_hStradisDecoder = Lib().DecoderCreate(StradisHost().BoardNumber());
    if (m_hStradisDecoder == 0)
        return;
    ++s_nBoardGeneration;
    StradisLog("CStradisGraph::GlobalInit: StradisDecoder_Create Success");
    StradisLog("CStradisGraph::GlobalInit: StradisDecoder_FileSwitchCallBack");
    // The board handle is passed as the callback's context; the callback ignores all three
    // arguments and only counts.
    Lib().FileSwitchCallBack(m_hStradisDecoder, StradisGraph_SwitchFunction, m_hStradisDecoder);
    StradisLog("CStradisGraph::GlobalInit: StradisDecoder_FileSwitchCallBack Success");
}

void CStradisGraph::GlobalDeInit()
{
    StradisLog("CStradisGraph::GlobalDeInit: Start");
    // Files of dropped index jobs are closed while their board is there.
    CloseDroppedFiles();
    if (m_hStradisDecoder != 0)
    {
        StradisLog("CStradisGraph::GlobalDeInit: StradisDecoder_Delete");
        Lib().DecoderDelete(m_hStradisDecoder);
        m_hStradisDecoder = 0;
        StradisLog("CStradisGraph::GlobalDeInit: StradisDecoder_Delete Success");
    }
    // With no board left, the count, the queue copy and any unapplied switch reports are all
    // reset, even when there was no board to delete.
    m_nPlayingQueueCount = 0;
    ClearBoardFiles();
    StradisLog("CStradisGraph::GlobalDeInit: m_nPlayingQueueCount = 0 = %d", m_nPlayingQueueCount);
}

bool CStradisGraph::IsBoardCurrent() const { return !s_BoardFiles.empty() && s_BoardFiles.front() == this; }

void CStradisGraph::TakeBoardSwitches()
{
    // seen is read once, so reports arriving during the loop wait for the next call; each taken
    // report is applied alone, in order.
    const int64_t seen = s_n64SwitchesSeen.load();
    for (; s_n64SwitchesTaken < seen; ++s_n64SwitchesTaken)
    {
        if (s_BoardFiles.size() > 1)
        {
            // The board left its current file for the one waiting behind it:
            // the first aired to its end, the second is on air without a start.
            CStradisGraph* left = s_BoardFiles.front();
            s_BoardFiles.pop_front();
            CStradisGraph* reached = s_BoardFiles.front();
            left->m_bBoardPassedOn = true;
            reached->m_bReachedBySwitch = true;
            reached->m_bNeedsStart = false;
            StradisLog("CStradisGraph::Play: the board passed on to the next file by itself");
        }
        else if (!s_BoardFiles.empty() && s_BoardFiles.front()->m_bNeedsStart)
        {
            // The file before it was completed on the board's "done" before
            // this report came: the board reached this file by itself. It is
            // still started: a board stopped since then must play it on.
            s_BoardFiles.front()->m_bReachedBySwitch = true;
            StradisLog("CStradisGraph::Play: the board had reached the waiting file by itself");
        }
        else
            StradisLog("CStradisGraph::Play: a file switch that no file on the board explains is ignored");
    }
}

void CStradisGraph::ClearBoardFiles()
{
    // Clearing the copy also marks every report seen so far as taken, so a late switch from the
    // old queue cannot pop a newly queued file.
    s_BoardFiles.clear();
    ForgetBoardSwitches();
}

void CStradisGraph::ExpectBoardSwitch() { ++s_n64SwitchesTaken; }

// max: when ExpectBoardSwitch has already run ahead of the reports, the taken count is never moved
// back.
void CStradisGraph::ForgetBoardSwitches() { s_n64SwitchesTaken = std::max(s_n64SwitchesTaken, s_n64SwitchesSeen.load()); }

void CStradisGraph::ForgetBoardFile()
{
    s_BoardFiles.erase(std::remove(s_BoardFiles.begin(), s_BoardFiles.end(), this), s_BoardFiles.end());
}

void CStradisGraph::DecreasePlayingCount()
{
    // Only a file this engine put on the board comes off the count, which never goes below 0.
    if (!m_bCounted)
        return;
    m_bCounted = false;
    m_nPlayingQueueCount = std::max(0, m_nPlayingQueueCount - 1);
}

int32_t CStradisGraph::FramesPerSecondX1000() const
{
    // A clip rate of 0 or less (no stream rate known) falls back to the header default; the video
    // standard then decides the rate, and a non-positive answer also falls back to the default.
    const int32_t clip = m_nClipFrameRateX1000 > 0 ? m_nClipFrameRateX1000 : CAudioFileHeader::kDefaultFrameRateX1000;
    const int32_t fps = VideoStandardFrameRateX1000(StradisHost().VideoStandard(), clip);
    return fps > 0 ? fps : CAudioFileHeader::kDefaultFrameRateX1000;
}

bool CStradisGraph::FailWithLibraryText(std::string* pstrError, const std::string& strText)
{
    return FailWithLibraryText(pstrError, strText, Lib().GetLastError());
}

bool CStradisGraph::FailWithLibraryText(std::string* pstrError, const std::string& strText, int32_t nError)
{
    // The stored text is the caller's text and the library's text joined by a space, or whichever
    // is non-empty; the result is always false so a failing step can return it.
    const std::string library = Lib().GetErrorText(nError);
    *pstrError = ErrorText(library.empty() ? strText : (strText.empty() ? library : strText + " " + library));
    return false;
}

bool CStradisGraph::CreateFailed(std::string* pstrError, const char* pszText)
{
    if (pszText)
        *pstrError = ErrorText(pszText);
    // Error 0 appends nothing; with a null text the previous content of pstrError is kept and only
    // the library text is appended.
    const int32_t code = Lib().GetLastError();
    const std::string library = code != 0 ? Lib().GetErrorText(code) : std::string();
    if (code != 0)
        *pstrError += " " + library;
    StradisLog("Stradis Error Text %s", library.c_str());
    return false;
}

bool CStradisGraph::CreateStradisPlayGraph(CQueue* e, const std::string& strLocalPath, std::string* pstrError)
{
    IStradisHost& host = StradisHost();
    StradisLog("Creating Stradis Graph Filename = %s, SubState = %d, m_eQueueStatus = %d, m_eQueueLevelDesired = %d",
               Name(e), e->m_nEngineStep, int(e->m_eQueueStatus), int(e->m_eQueueLevelDesired));
    // A board that was never created fails here before any settings are made.
    const StradisHandle board = m_hStradisDecoder;
    if (board == 0)
        return CreateFailed(pstrError, "Unable to create Stradis Decoder.");
    const std::string native = fsys::ToNativePath(strLocalPath);
    // The index job enters the library on the settings handle: until it is
    // done, this call leaves the handle alone and only asks after the job.
    if (IndexJobRunning())
        return IndexWait(e, pstrError);
    const int32_t standard = host.VideoStandard();

    // Applied on every pass that gets past the index wait; its result is only logged.
    StradisLoggedCall("CStradisGraph::CreateStradisPlayGraph: StradisDecoder_SetDefault_VideoOutputStandard",
                      [&] { return Lib().SetDefaultVideoOutputStandard(board, standard); });
    // One decoder-settings object per buffering, kept across retries.
    if (m_hStradisSettings == 0)
    {
        m_hStradisSettings =
            StradisLoggedHandleCall("CStradisGraph::CreateStradisPlayGraph: StradisDecoderSettings_Create",
                                    [&] { return Lib().SettingsCreate(standard); });
        if (m_hStradisSettings == 0)
            return CreateFailed(pstrError, nullptr);
        // A newly created handle belongs to this engine, not to a dropped index job.
        m_bSettingsWentWithJob = false;
    }
    // Keep-last-frame entries pass 0, others 1 (end in black); set on each pass so a retry picks
    // up the entry's current choice.
    Lib().SetEndInBlack(m_hStradisSettings, e->m_bKeepLastFrameAfterPlayCompletes ? 0 : 1);
    Lib().SetSearchForAllStreams(m_hStradisSettings, 1);

    // m_nEngineStep is the last step done, 0 to 8: a retry or index wait resumes after it instead
    // of reopening or requeueing the file.
    if (e->m_nEngineStep < 1)
    {
        const int32_t r =
            StradisLoggedCall(StrFormat("CStradisGraph::CreateStradisPlayGraph: StradisDecoder_File_Open Filename: %s",
                                        Name(e)),
                              [&] { return Lib().FileOpen(board, native, m_hStradisSettings); });
        if (r != 0)
        {
            StradisLog("File_Open failed. Filename = %s", Name(e));
            return CreateFailed(pstrError, "Unable to open file to play.");
        }
        // Remembers the board generation holding the file; if the board is deleted and created
        // again, the file counts as closed with it.
        m_nFileOpenOnBoard = s_nBoardGeneration;
        e->m_nEngineStep = 1;
    }

    // Video levels and monitor type are set on every pass, not guarded by a step.
    SetVideoLevels();
    const bool wide = host.MonitorType16_9();
    StradisLog("CStradisGraph::CreateStradisPlayGraph: StradisDecoder_SetDefault_MonitorType %s",
               wide ? "MONITOR_16_9" : "MONITOR_4_3");
    Lib().SetDefaultMonitorType(board, wide ? MONITOR_16_9 : MONITOR_4_3);

    if (e->m_nEngineStep < 2)
    {
        // Nothing plays: any count or queue copy left over is stale, so it is reset and this file
        // does the first-file setup below.
        if (!host.PlayingEntry())
        {
            m_nPlayingQueueCount = 0;
            ClearBoardFiles();
        }
        // Defaults and File_Init only for the first file; a file queued behind a counted one
        // reuses the board's setup.
        if (m_nPlayingQueueCount == 0)
        {
            if (host.ClosedCaptions() &&
                StradisLoggedCall("CStradisGraph::CreateStradisPlayGraph: StradisDecoder_SetDefault_ClosedCaption",
                                  [&] { return Lib().SetDefaultClosedCaption(board, 0x59, 0x15, 0x16); }) != 0)
            {
                StradisLog("SetDefault_ClosedCaption failed. Filename = %s", Name(e));
                return CreateFailed(pstrError, "Unable to set closed captioning for file.");
            }
            if (host.GenLock() &&
                StradisLoggedCall("CStradisGraph::CreateStradisPlayGraph: StradisDecoder_SetDefault_GenLock",
                                  [&] { return Lib().SetDefaultGenLock(board, 1, 0); }) != 0)
            {
                StradisLog("StradisDecoder_SetDefault_GenLock failed. Filename = %s", Name(e));
                return CreateFailed(pstrError, "Unable to set GenLock for file.");
            }
            if (StradisLoggedCall(
                    StrFormat("CStradisGraph::CreateStradisPlayGraph: StradisDecoder_File_Init Filename: %s", Name(e)),
                    [&] { return Lib().FileInit(board, m_hStradisSettings); }) != 0)
            {
                StradisLog("File_Init failed. Filename = %s", Name(e));
                return CreateFailed(pstrError, "Unable to init file to play.");
            }
        }
        else
            StradisLog("File_Init being skipped because of PlayQueueCount. Filename = %s", Name(e));
        e->m_nEngineStep = 2;
    }

    if (e->m_nEngineStep < 3)
    {
        if (m_nPlayingQueueCount == 0)
        {
            const int64_t from = e->m_n64PlayFromMS;
            PackTimecode(int32_t(from / 3600000), int32_t((from / 60000) % 60), int32_t((from / 1000) % 60),
                         int32_t((from % 1000) / 33));
        }
        e->m_nEngineStep = 3;
    }

    // Every file gets its index, a file queued behind another one too:
    // seeking and the exact length need it. It is loaded or built on a worker
    // while the ticks go on.
    if (e->m_nEngineStep < 4 && !IndexStep(e, native, pstrError))
        return false;
    // Positions use the stream's own rate, not the header's default.
    const int32_t rateCode = Lib().GetPictureRate(m_hStradisSettings);
    // Picture-rate codes 1 to 8 map to a rate; any other code leaves 0, so the length below and
    // FramesPerSecondX1000 fall back to the header's rate.
    m_nClipFrameRateX1000 = (rateCode >= 1 && rateCode <= 8) ? MpegPictureRateX1000(rateCode) : 0;

    if (e->m_nEngineStep < 5)
    {
        StradisLog("Get the duration of the video filename %s", Name(e));
        CAudioFileHeader header;
        header.ReadHeader(strLocalPath, false);
        // Header length first, replaced by frame count over rate when both are positive: 750
        // frames at 25000 gives 750 × 1000 × 10^7 / 25000 = 300,000,000, that is 30 s.
        e->m_n64LengthIn100NanoSeconds = int64_t(header.LengthInMS) * 10000;
        const int64_t frames = Lib().IndexGetFrameCount(m_hStradisSettings);
        const int64_t fps = m_nClipFrameRateX1000 > 0 ? m_nClipFrameRateX1000 : header.FrameRateX1000;
        if (frames > 0 && fps > 0)
            e->m_n64LengthIn100NanoSeconds = frames * 1000 * 10000000 / fps;
        e->m_nEngineStep = 5;
    }

    if (e->m_nEngineStep < 6)
    {
        StradisLog("Add the file to the queue. filename %s", Name(e));
        if (StradisLoggedCall("CStradisGraph::CreateStradisPlayGraph: StradisDecoder_File_Queue",
                              [&] { return Lib().FileQueue(board, m_hStradisSettings, 0); }) != 0)
        {
            StradisLog("Failed to add file to Stradis queue. filename %s", Name(e));
            return CreateFailed(pstrError, "Failed to add file to Stradis queue.");
        }
        // Pushed only after the board accepted the file, so the copy follows the board's queue
        // order.
        s_BoardFiles.push_back(this);
        m_bBoardPassedOn = m_bReachedBySwitch = false;
        e->m_nEngineStep = 6;
    }

    if (e->m_nEngineStep < 7)
    {
        if (m_nPlayingQueueCount == 0)
        {
            StradisLog("Set Volume Balance. filename %s", Name(e));
            SetVolumeBalance();
        }
        e->m_nEngineStep = 7;
    }

    // HSync and chroma timing are set on every successful pass; step 8 marks the graph complete,
    // so a later call redoes only the unguarded settings.
    SetHSyncAndChromaTiming();
    e->m_nEngineStep = 8;
    StradisLog("Created Stradis Graph %s", Name(e));
    return true;
}

bool CStradisGraph::IndexStep(CQueue* e, const std::string& native, std::string* pstrError)
{
    if (!m_pIndexJob)
    {
        std::string folder, name;
        StradisIndexLocation(native, folder, name);
        m_pIndexJob = std::make_unique<CStradisIndexJob>(m_hStradisSettings, folder, name, e->m_strFilename);
        m_n64IndexStartMs = Now();
    }
    // Not done yet: IndexWait returns false as pending, or past the limit as a give-up.
    if (!m_pIndexJob->IsDone())
        return IndexWait(e, pstrError);
    // The job is done: its thread has left the library and only ends.
    const std::unique_ptr<CStradisIndexJob> job = std::move(m_pIndexJob);
    if (!job->Succeeded())
    {
        StradisLog("Unable to build index from file filename %s", Name(e));
        // The library's error belongs to the worker's thread: the job kept it.
        *pstrError = ErrorText("Unable to build index from file.");
        if (job->ErrorCode() != 0)
            *pstrError += " " + job->ErrorText();
        StradisLog("Stradis Error Text %s", job->ErrorText().c_str());
        return false;
    }
    // Step 4 is set only on success; after a failure the job is gone, so a retry starts a new one.
    e->m_nEngineStep = 4;
    return true;
}

bool CStradisGraph::IndexJobRunning() const { return m_pIndexJob && !m_pIndexJob->IsDone(); }

bool CStradisGraph::IndexWait(CQueue* e, std::string* pstrError)
{
    // Within kIndexLimitMs of the job's start the false return is flagged pending, which Buffer
    // treats as a wait, not a failure.
    if (Now() - m_n64IndexStartMs < kIndexLimitMs)
    {
        m_bIndexPending = true;
        return false;
    }
    // Past the limit the job is dropped and m_bGiveUp ends Buffer's retries, so the entry goes to
    // QST_ERROR.
    DropIndexJob("CreateStradisPlayGraph");
    m_bGiveUp = true;
    StradisLog("Unable to build index from file filename %s: no index after %" PRId64 " ms", Name(e), kIndexLimitMs);
    *pstrError = ErrorText("Unable to build index from file.");
    return false;
}

void CStradisGraph::DropIndexJob(const char* pszOperation)
{
    if (!m_pIndexJob)
        return;
    StradisLog("CStradisGraph::%s: the index job ends on its own thread; its file is closed and its decoder settings "
               "deleted once it returns",
               pszOperation);
    // The job's thread never enters the library on the board handle: it hands
    // the file back, and the GUI thread closes it (CloseDroppedFiles).
    const StradisDroppedFile file{m_hStradisSettings, FileOpenOnBoard() ? m_hStradisDecoder : 0, s_nBoardGeneration,
                                  m_pIndexJob->LogName()};
    // The board handle is recorded only when the file is open on the current board, else 0; Drop
    // takes the job, and the callback hands the file back once the job has left the library.
    CStradisIndexJob::Drop(std::move(m_pIndexJob), [file] { HandBackDroppedFile(file); });
    // The settings handle now goes with the job: the engine forgets it and the open file, so the
    // destructor and a retry leave them alone and the next pass creates new settings.
    m_hStradisSettings = 0;
    m_nFileOpenOnBoard = 0;
    m_bSettingsWentWithJob = true;
    m_bIndexPending = false;
}

bool CStradisGraph::FinishDroppedIndexJobs(int timeoutMs) { return CStradisIndexJob::FinishDropped(timeoutMs); }

int32_t CStradisGraph::StopBoardFile(const char* pszOperation, const CQueue* e)
{
    m_n64IgnoreCompletesUntilAfterMS = Now() + kStaleDoneWindowMs;
    // A switch reported before the stop belongs to the play that stops: the
    // file that moves up is started by its own entry.
    ForgetBoardSwitches();
    // Keep-last-frame entries stop with 2 (hold the last frame); others and a null entry with 1
    // (black).
    const int32_t parameter = e && e->m_bKeepLastFrameAfterPlayCompletes ? 2 : 1;
    return StradisLoggedCall(StrFormat("CStradisGraph::%s: StradisDecoder_File_Command FILE_STOP", pszOperation),
                             [&] { return Lib().FileCommand(m_hStradisDecoder, FILE_STOP, parameter); });
}

void CStradisGraph::RecoverBoard(CQueue* e)
{
    StradisLog("Buffer - Attempting recovery from CreateStradisPlayGraph failure. Retry count = %d File = %s",
               m_nCreateRetryCount, Name(e));
    // The index job is dropped first, so the retry starts from new settings.
    DropIndexJob("Buffer");
    // Bounded: a board that keeps answering "cancelled" would hold the tick for ever.
    for (int i = 0; i < kMaxCancels; ++i)
        if (StradisLoggedCall("CStradisGraph::Buffer: StradisDecoder_File_CancelNext",
                              [&] { return Lib().FileCancelNext(m_hStradisDecoder); }) != 0)
            break;
    StopBoardFile("Buffer", e);
    if (FileOpenOnBoard())
        CloseBoardFile("Buffer");
    // The queue copy is emptied to match the cleared board; step 0 makes the next pass open the
    // file from the start.
    ClearBoardFiles();
    e->m_nEngineStep = 0;
}

bool CStradisGraph::CueFirstFrame(CQueue* e, std::string* pstrError)
{
    auto cue = [&] {
        return StradisLoggedCall("CStradisGraph::Buffer: StradisDecoder_File_Command FILE_CUE_FIRST_FRAME",
                                 [&] { return Lib().FileCommand(m_hStradisDecoder, FILE_CUE_FIRST_FRAME, 0); });
    };
    int32_t nReturn = cue();
    int32_t nError = 0;
    std::string strErrorString;
    if (nReturn != 0)
    {
        nError = Lib().GetLastError();
        strErrorString = Lib().GetErrorText(nError);
        // Only the first cue attempt and only the refusal code get an immediate retry in this
        // call, after stopping the board.
        if (m_nCueRetryCount == 0 && nError == kStradisErrorCueRefused)
        {
            StradisLog("CStradisGraph::Buffer - Attempting first recovery from Cue First Frame failure. Retry count = "
                       "%d File = %s nReturn = %d nError = %d strErrorString = %s",
                       m_nCueRetryCount, Name(e), nReturn, nError, strErrorString.c_str());
            StopBoardFile("Buffer", e);
            nReturn = cue();
            if (nReturn != 0)
            {
                nError = Lib().GetLastError();
                strErrorString = Lib().GetErrorText(nError);
                StradisLog("Buffer - First recovery from Cue First Frame failure. Retry count = %d File = %s nReturn "
                           "= %d nError = %d strErrorString = %s",
                           m_nCueRetryCount, Name(e), nReturn, nError, strErrorString.c_str());
            }
        }
    }
    if (nReturn == 0)
    {
        StradisLog("CStradisGraph::Buffer: StradisDecoder_File_Command-FILE_CUE_FIRST_FRAME Success Filename: %s",
                   Name(e));
        return true;
    }
    // A failed cue uncounts the file, so the retry counts it again and it can be the first file
    // once more.
    ++m_nCueRetryCount;
    DecreasePlayingCount();
    // The first failure retries on a later tick through QST_BUFFER_INIT_RETRY; the second is a
    // hard error.
    if (m_nCueRetryCount < 2)
    {
        StradisLog("Buffer - Attempting recovery from Cue First Frame failure. Retry count = %d File = %s nReturn = "
                   "%d nError = %d strErrorString = %s",
                   m_nCueRetryCount, Name(e), nReturn, nError, strErrorString.c_str());
        StradisHost().SendStatusLine(e, "R4", "Buffer - Attempting recovery from Cue First Frame failure.");
        e->m_eQueueStatus = QST_BUFFER_INIT_RETRY;
        return false;
    }
    StradisLog("Buffer - Hard failure Cue First Frame failure. Retry count = %d File = %s nReturn = %d nError = %d "
               "strErrorString = %s",
               m_nCueRetryCount, Name(e), nReturn, nError, strErrorString.c_str());
    *pstrError = ErrorText("Failed to cue first frame.");
    e->m_eQueueStatus = QST_ERROR;
    return false;
}

bool CStradisGraph::Buffer(CQueue* e, std::string strLocalPath, std::string* pstrError)
{
    // Dropped jobs' files are closed first on each call, on this thread, which alone enters the
    // library on the board handle.
    CloseDroppedFiles();
    IStradisHost& host = StradisHost();
    CQueue* playing = host.PlayingEntry();
    switch (e->m_eQueueStatus)
    {
    case QST_BUFFER_INIT:
        // A fresh run resets its counters; it returns true without creating while another entry
        // with a play-to point plays, or when a buffer start time is set, and otherwise falls into
        // the create below.
        e->m_nEngineStep = 0;
        m_nCreateRetryCount = m_nCueRetryCount = 0;
        m_bGiveUp = false;
        e->m_n64LastTimeIn100NanoSeconds = 0;
        m_n64RunStartTicks = e->m_n64BufferStartTicks;
        if ((playing && playing != e && playing->m_n64PlayToMS != 0) || e->m_n64BufferStartTicks != 0)
            return true;
        StradisLog("Starting Stradis Buffer Init %s", Name(e));
        [[fallthrough]];
    case QST_BUFFER_INIT_RETRY:
        break;
    // Cueing and cued entries need no board work here: they are just marked buffered.
    case QST_BUFFER_CUEING:
    case QST_BUFFER_CUED:
        e->m_eQueueStatus = QST_BUFFERED;
        return true;
    default:
        return true;
    }

    // The buffer pass moves an entry through QST_BUFFER_INIT within one tick:
    // a new buffering run is known by its start time.
    if (e->m_n64BufferStartTicks != m_n64RunStartTicks)
    {
        m_n64RunStartTicks = e->m_n64BufferStartTicks;
        m_nCreateRetryCount = m_nCueRetryCount = 0;
        m_bGiveUp = false;
        e->m_n64LastTimeIn100NanoSeconds = 0;
    }
    // Only a Play entry may follow the clip on air back to back; an entry
    // that is only to be buffered waits until the board is free.
    if (playing && playing != e && e->m_eQueueLevelDesired < QL_PLAY && e->m_nEngineStep == 0)
    {
        e->m_eQueueStatus = QST_BUFFER_INIT_RETRY;
        return false;
    }

    // Cleared before the call, so only this pass's index wait can set it.
    m_bIndexPending = false;
    if (!CreateStradisPlayGraph(e, strLocalPath, pstrError))
    {
        // The index is still being loaded or built: wait for it, this is no failure.
        if (m_bIndexPending)
        {
            e->m_eQueueStatus = QST_BUFFER_INIT_RETRY;
            return false;
        }
        ++m_nCreateRetryCount;
        StradisLog("Buffer - CreateStradisPlayGraph failure. Retry count = %d File = %s", m_nCreateRetryCount, Name(e));
        // Under kCreateAttempts and no give-up, retry on a later tick; the board is recovered only
        // when nothing plays, so a file on air is not stopped.
        if (m_nCreateRetryCount < kCreateAttempts && !m_bGiveUp)
        {
            if (!host.PlayingEntry())
                RecoverBoard(e);
            e->m_eQueueStatus = QST_BUFFER_INIT_RETRY;
            return false;
        }
        e->m_eQueueStatus = QST_ERROR;
        StradisLog("CCardovellineApp::Buffer 2: pQueueEntry->m_eQueueStatus = QST_ERROR");
        return false;
    }

    // m_bCounted keeps a retry or a second pass from counting the same file twice.
    if (!m_bCounted)
    {
        m_bCounted = true;
        ++m_nPlayingQueueCount;
    }
    StradisLog("CStradisGraph::Buffer: ++m_nPlayingQueueCount = %d", m_nPlayingQueueCount);
    StradisLog("Starting Preview First Frame %s", Name(e));
    // Only the first file with no start point is cued to its first frame; a failed cue has already
    // set the entry's status.
    if (m_nPlayingQueueCount == 1 && e->m_n64PlayFromMS == 0 && !CueFirstFrame(e, pstrError))
        return false;
    if (m_nPlayingQueueCount == 1)
    {
        if (e->m_n64PlayFromMS == 0)
        {
            m_nCurrentStradisFrame = 0;
            e->m_n64CurrentTimeIn100NanoSeconds = e->m_n64LastTimeIn100NanoSeconds = e->m_n64CurrentFrame = 0;
        }
        else
        {
            // The start point goes to Seek in 100 ns units (ms × 10000); a Seek error does not
            // stop buffering.
            CQueue* slot = e;
            std::string ignored;
            Seek(&slot, e->m_n64PlayFromMS * 10000, &ignored);
        }
    }

    StradisLog("Ending Preview First Frame %s", Name(e));
    playing = host.PlayingEntry();
    // Buffered, to wait for a start, when nothing else plays, when this is the playing entry,
    // after more than 5 create retries, or behind an entry with a play-to point; otherwise the
    // file is queued behind the clip on air and marked playing to follow it back to back.
    if (!playing || playing == e || m_nCreateRetryCount > 5 || playing->m_n64PlayToMS != 0)
    {
        e->m_eQueueStatus = QST_BUFFERED;
        StradisLog("CCardovellineApp::Buffer 5: pQueueEntry->m_eQueueStatus = QST_BUFFERED");
        StradisLog("File Buffered %s", Name(e));
    }
    else
    {
        e->m_eQueueStatus = QST_PLAYING;
        StradisLog("CCardovellineApp::Buffer 6: pQueueEntry->m_eQueueStatus = QST_PLAYING");
        StradisLog("File Bufferred with back to back queueing %s", Name(e));
    }
    return true;
}
