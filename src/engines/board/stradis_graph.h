// The decoder-board engine (graph kind 2 "Stradis"). The board plays a queue
// of its own: while one file plays, the next is opened, indexed and queued
// behind it and plays on from its end without a gap. Buffering builds the
// board's chain for one file step by step across ticks (stradis_graph.cpp,
// the index on a worker in stradis_index_job.cpp);
// play, pause, seek, stop and the level operations are in stradis_graph_play.cpp.
#pragma once

#include "engines/board/stradis_decoder_api.h"
#include "engines/graph.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

class CStradisIndexJob;

class CStradisGraph : public CGraph
{
public:
    static constexpr int kCreateAttempts = 200;
    // Bound on the CancelNext loops (the board holds at most a few files).
    static constexpr int kMaxCancels = 16;
    // After a STOP the board still reports "done" for a while: reports within
    // this many ms belong to the stopped file.
    static constexpr int64_t kStaleDoneWindowMs = 900;
    // Bound of one index load or build on its worker.
    static constexpr int64_t kIndexLimitMs = 900000;
    // A playing file whose frame stands still this long (ms), outside pause and
    // the window after a stop, has stopped: its play ends. A working board
    // moves on within a second or so of a start, a seek or a stop.
    static constexpr int64_t kStallLimitMs = 5000;
    // A board that gives no position at all for this long (ms) while the file
    // plays has lost it: its play ends too. Short gaps without a position are
    // normal (after a start the board may not know its frame yet).
    static constexpr int64_t kNoPositionLimitMs = 30000;

    CStradisGraph();
    ~CStradisGraph() override;
    CStradisGraph(const CStradisGraph&) = delete;
    CStradisGraph& operator=(const CStradisGraph&) = delete;

    void GlobalInit() override;
    void GlobalDeInit() override;
    bool CanBufferNextDuringPlay() override { return true; }
    bool Buffer(CQueue* pEntry, std::string strLocalPath, std::string* pstrError) override;
    bool ShowVideoWindow(CQueue* pEntry) override { return false; }
    bool Play(CQueue* pEntry, std::string* pstrError) override;
    bool Pause(CQueue** ppSlot, bool bPause, std::string* pstrError) override;
    bool Seek(CQueue** ppSlot, int64_t n64Position, std::string* pstrError) override;
    bool StopCurrentPlay(CQueue** ppSlot, std::string* pstrError) override;
    void CleanupPlay(CQueue** ppSlot, std::string strReason) override;
    bool Record(CQueue* pEntry, std::string* pstrError) override { return false; }
    bool CleanupRecord(CQueue** ppSlot, std::string strReason, std::string* pstrError) override { return true; }
    void SetVolumeBalance() override;
    double GetLevelInDB(int32_t nLevel) override;
    int32_t GetLevelFromDB(double dLevelInDB) override;
    void SetVideoLevels() override;
    void SetHSyncAndChromaTiming() override;

    static uint32_t PackTimecode(int32_t nHours, int32_t nMinutes, int32_t nSeconds, int32_t nFrames);

    // Process-wide board state (one board per process).
    static StradisHandle m_hStradisDecoder;
    static int32_t m_nPlayingQueueCount;
    static bool m_bFileDone;
    static int64_t m_n64IgnoreCompletesUntilAfterMS;

    StradisHandle SettingsHandle() const { return m_hStradisSettings; }
    int32_t CurrentStradisFrame() const { return m_nCurrentStradisFrame; }
    // The last Buffer call waited for the index worker.
    bool IndexPending() const { return m_bIndexPending; }
    // Waits at most timeoutMs for the index jobs that were dropped while they
    // ran (they end on a thread of their own); true when none is left.
    static bool FinishDroppedIndexJobs(int timeoutMs);
    // GUI thread: closes on the board, then deletes the settings of, every
    // file whose dropped index job has returned since the last call. A file
    // of a board deleted since was closed with it: only its settings go. The
    // tick runs it, and so do Buffer, CleanupPlay and GlobalDeInit.
    static void CloseDroppedFiles();

private:
    bool CreateStradisPlayGraph(CQueue* pEntry, const std::string& strLocalPath, std::string* pstrError);
    bool CreateFailed(std::string* pstrError, const char* pszText);
    bool CueFirstFrame(CQueue* pEntry, std::string* pstrError);
    void RecoverBoard(CQueue* pEntry);
    // Frames per second x 1000 for positions: the video standard's, else the clip's own.
    int32_t FramesPerSecondX1000() const;
    // Stores an operator message followed by the library's text for its last error.
    bool FailWithLibraryText(std::string* pstrError, const std::string& strText);
    // The same for an error code read before other calls were made.
    bool FailWithLibraryText(std::string* pstrError, const std::string& strText, int32_t nError);
    // This engine's file is the one the board shows (the front of its queue).
    bool IsBoardCurrent() const;
    void ForgetBoardFile();
    // The board's copy of its queue starts afresh; switch reports so far belong to the old one.
    static void ClearBoardFiles();
    // Applies the board's switch reports that came since the last call: the
    // file it left has aired to its end, the one it passed to is on air.
    static void TakeBoardSwitches();
    // The board's move to the next file was seen another way (its position
    // restarted): its switch report, come or to come, is already accounted for.
    static void ExpectBoardSwitch();
    // Switch reports that came so far belong to a file stopped or taken off.
    static void ForgetBoardSwitches();
    void DecreasePlayingCount();
    // Step 4 of the ladder: the index, on its worker. False with m_bIndexPending
    // while it runs.
    bool IndexStep(CQueue* pEntry, const std::string& strNativePath, std::string* pstrError);
    // The index job still runs on m_hStradisSettings: nothing else enters the library on that handle.
    bool IndexJobRunning() const;
    // While the job runs: pending (false with m_bIndexPending), or given up at kIndexLimitMs.
    bool IndexWait(CQueue* pEntry, std::string* pstrError);
    // Hands a running index job over with the settings handle it runs on
    // (CStradisIndexJob::Drop); this engine then holds no settings handle.
    // Once the job returns, its file comes back to CloseDroppedFiles.
    void DropIndexJob(const char* pszOperation);
    // This engine's file is open on the current board: File_Open succeeded and
    // neither File_Close nor the board's delete has closed it since.
    bool FileOpenOnBoard() const;
    // File_Close of this engine's file on the board, logged as pszOperation's.
    void CloseBoardFile(const char* pszOperation);
    static void DeleteSettings(const char* pszOperation, StradisHandle hSettings);
    // FILE_STOP on the board, logged before and after the call; the board's
    // "done" reports of the stopped file that follow are ignored.
    int32_t StopBoardFile(const char* pszOperation, const CQueue* pEntry);

    // The parts of one Play call (stradis_graph_play.cpp).
    // QST_BUFFERED: starts the file (alone on the board) and moves it to QST_PLAYING.
    bool StartBufferedFile(CQueue* pEntry, std::string* pstrError);
    // A file that waited behind a stopped one is on the output: starts it.
    bool StartWaitingFile(CQueue* pEntry, std::string* pstrError);
    // A start the board refused: the board reached this file by itself (its
    // switch was reported) and says it is done, so the file aired in full.
    bool AiredWithoutStart(const CQueue* pEntry);
    // The board's finished report, outside the window after a stop.
    bool BoardReportsDone();
    // One poll of the board's position while the file plays: Failed with the
    // failure text when the play has stopped; TickOver when nothing more is to
    // be done this tick (no position, or the play was stopped by a time rule).
    enum class PollOutcome
    {
        Failed,
        TickOver,
        Continue
    };
    PollOutcome PollPosition(CQueue* pEntry, std::string* pstrError);
    // The PlayTo cut, the pause point and the stop time; true when the play was stopped.
    bool ApplyTimeRules(CQueue* pEntry, int64_t n64PositionMs, std::string* pstrError);
    void PauseAtPausePoint(CQueue* pEntry, std::string* pstrError);
    // QST_PLAYED, and the board's queue moves on past this file.
    bool CompletePlay(CQueue* pEntry, bool bBoardEnded);

    // Stall watch: what one poll says about the play.
    enum class PlayProgress
    {
        Moving,
        FrameStoodStill, // one valid frame for kStallLimitMs
        NoPosition       // no position for kNoPositionLimitMs
    };
    // Feeds one poll to the stall watch and says whether the play still moves.
    // A poll without a position (n64Frame < 0) never counts toward a still
    // frame; pause and the window after a stop start the watch afresh.
    PlayProgress RecordPollForStall(const CQueue* pEntry, int64_t n64Frame);
    void RestartStallWatch();

    StradisHandle m_hStradisSettings = 0;
    int32_t m_nCurrentStradisFrame = -1;
    int32_t m_nCreateRetryCount = 0;
    int32_t m_nCueRetryCount = 0;
    int32_t m_nSkipCutChecks = 0;
    // The clip's own frame rate, from the index's picture-rate code.
    int32_t m_nClipFrameRateX1000 = 0;
    // Counted in m_nPlayingQueueCount.
    bool m_bCounted = false;
    // The board took this file over from a stopped one: it must be started.
    bool m_bNeedsStart = false;
    // The board reported passing from this file to the next: it aired to its end.
    bool m_bBoardPassedOn = false;
    // The board reported passing to this file by itself.
    bool m_bReachedBySwitch = false;
    // m_n64BufferStartTicks of the buffering run the counters belong to.
    int64_t m_n64RunStartTicks = -1;
    // The index load or build of this file while it runs.
    std::unique_ptr<CStradisIndexJob> m_pIndexJob;
    int64_t m_n64IndexStartMs = 0;
    bool m_bIndexPending = false;
    // A failure that no retry mends (an index that took too long).
    bool m_bGiveUp = false;
    // s_nBoardGeneration of the board this engine's file was opened on; 0: not open.
    uint32_t m_nFileOpenOnBoard = 0;
    // The settings went with a dropped index job: their file is closed and
    // they are deleted once it returns.
    bool m_bSettingsWentWithJob = false;
    // Stall watch: the last valid frame seen while playing (-1: none yet), how
    // long it has stood still over polls that gave it, how long no position
    // came, and the previous poll (time, -1 none; whether it gave a position).
    int64_t m_n64StallFrame = -1;
    int64_t m_n64StillMs = 0;
    int64_t m_n64NoPositionMs = 0;
    int64_t m_n64LastPollMs = -1;
    bool m_bLastPollHadPosition = false;
    // The failure of the pause at the pause point has been reported.
    bool m_bPauseAtFailureSent = false;

    // The files on the board in its queue order (front: the one on the output).
    static std::deque<CStradisGraph*> s_BoardFiles;
    // Switch reports applied to s_BoardFiles (or accounted for in advance).
    static int64_t s_n64SwitchesTaken;
    // Counts the boards GlobalInit opened: a file opened on an earlier one was
    // closed when that board was deleted, whatever handle value the library reuses.
    static uint32_t s_nBoardGeneration;
};

// Factory pair of the engine.
CStradisGraph* CreateStradisGraph();
void DeleteStradisGraph(CStradisGraph* pGraph);
