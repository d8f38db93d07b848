// The emulation's process-wide state behind the exported functions: boards,
// handles, settings objects, the clock, the library thread that moves play on
// and runs the switch callback, fault rules and the call journal. Test
// controls (exported as StradisTest_*) and environment variables set it up:
//   CARDOVELLINE_BOARD_COUNT     number of boards (default 1)
//   CARDOVELLINE_BOARD_FAULTS    rules "function:command:call:error" joined by ";"
//                                (command: File_Command's command or Index_Init's mode, -1 any;
//                                call 0 every matching call, N the Nth; error 0: the call
//                                answers success and does nothing)
//   CARDOVELLINE_BOARD_STALE_DONE_MS  WaitForDone still answers "done" this long after a STOP, as a
//                                real board does (default kDefaultStaleDoneMs; 0 turns it off)
//   CARDOVELLINE_BOARD_CLOCK_JUMPS  rules "function:call:ms" joined by ";": the board's clock
//                                jumps ms ahead just before the Nth call of the function acts
//   CARDOVELLINE_BOARD_INDEX_MS_PER_PERCENT  an index build takes this long per percent more
//                                (a slower disk)
//   CARDOVELLINE_BOARD_INDEX_IGNORES_STOP  1: an index build runs to its end and stores its
//                                ".stx" whatever the progress callback answers
//   CARDOVELLINE_BOARD_STALL_QUEUED  the Nth file queued on a board never moves on from its first frame
//   CARDOVELLINE_BOARD_INFO_UNAVAILABLE  GetInfo answers -1 for this many polls after a play starts
//   CARDOVELLINE_BOARD_JOURNAL   file that receives every call, one line each
#pragma once

#include "board_model.h"

#include <condition_variable>
#include <mutex>
#include <thread>

struct FaultRule
{
    std::string strFunction; // export name, or its tail ("File_Open")
    int32_t nCommand = -1;   // File_Command's command or Index_Init's mode, -1 any
    int32_t nCall = 0;       // 0: every matching call; N: only the Nth from now
    int32_t nError = 0;
    int32_t nSeen = 0;
};

struct ClockJump
{
    std::string strFunction;
    int32_t nCall = 0;
    int64_t nMs = 0;
    int32_t nSeen = 0;
};

class BoardEmulation
{
public:
    static constexpr int kDefaultStaleDoneMs = 500;

    static BoardEmulation& Get();
    ~BoardEmulation();

    std::mutex mutex;
    BoardClock clock;
    std::vector<Board> boards;
    std::map<StradisHandle, int> decoders; // decoder handle -> board index
    std::map<StradisHandle, BoardSettings> settings;
    StradisHandle nNextHandle = 0x100;
    std::vector<FaultRule> faults;
    int64_t nStaleDoneMs = kDefaultStaleDoneMs;
    std::vector<ClockJump> clockJumps;
    int32_t nIndexMsPerPercent = 0;
    bool bIndexIgnoresStop = false;
    int32_t nStallQueued = 0; // 0: none; N: the Nth File_Queue from the last setting
    int32_t nQueuedSeen = 0;
    int32_t nInfoUnavailablePolls = 0;
    int32_t nInfoUnavailableLeft = 0;
    // The switch reports wait (a library that reports late) until released.
    bool bHoldSwitchReports = false;
    // GetInfo answers a frame beyond the file's total for this many polls from now.
    int32_t nInfoBeyondTotalLeft = 0;
    // The audio configuration: full-scale output level at the minimum and maximum settings (dB).
    double dFullScaleAtMinimum = 0.0;
    double dFullScaleAtMaximum = 30.0;
    std::vector<std::string> journal;
    // StradisDecoderSettings_Delete calls refused since the last reset: their
    // settings' file was still open on a board.
    int32_t nOpenFileDeletes = 0;

    void Reset(int nBoards);
    // True when a fault rule fires for this call (the caller then fails with its error).
    bool Faulted(const std::string& function, int32_t nCommand, int32_t& nError);
    // Applies a clock jump due on this call (call with the mutex held).
    void JumpClockFor(const std::string& function);
    // Whether the file being queued now is the one set to stall.
    bool NextQueuedStalls() { return nStallQueued > 0 && ++nQueuedSeen == nStallQueued; }
    void Journal(const std::string& line);
    // Moves every board on to now (call with the mutex held).
    void AdvanceAll();
    void StartThread();
    void WakeThread() { m_Wake.notify_all(); }

private:
    BoardEmulation();
    void ThreadMain();
    void ReadEnvironment();

    std::thread m_Thread;
    std::condition_variable m_Wake;
    bool m_bStop = false;
    FILE* m_pJournalFile = nullptr;
};

// The error of the calling thread's last failed call.
void SetLastBoardError(int32_t nError);
int32_t LastBoardError();
const char* BoardErrorText(int32_t nError);

enum BoardError
{
    kErrFileNotFound = 2,
    kErrNotMpeg = 11,
    kErrQueueFull = 20,
    kErrNoFile = 21,
    kErrNotEntryPoint = 22,
    kErrNoIndex = 23,
    kErrIndexMismatch = 24,
    kErrIndexStopped = 25,
    kErrBadHandle = 30,
    kErrBadParameter = 31,
    kErrFileFinished = 40,
    kErrNoSuchBoard = 41,
    kErrHandleBusy = 42,
    kErrFileStillOpen = 43
};
