// The emulation's process-wide state behind the exported functions: boards,
// handles, settings objects, the clock, the library thread that moves play on
// and runs the switch callback, fault rules and the call journal. Test
// controls (exported as StradisTest_*) and environment variables set it up:
//   CARDOVELLINE_BOARD_COUNT     number of boards (default 1)
//   CARDOVELLINE_BOARD_FAULTS    rules "function:command:call:error" joined by ";"
//                                (command: File_Command's command or Index_Init's mode, -1 any;
//                                call 0 every matching call, N the Nth)
//   CARDOVELLINE_BOARD_STALE_DONE_MS  WaitForDone still answers "done" this long after a STOP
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

class BoardEmulation
{
public:
    static BoardEmulation& Get();
    ~BoardEmulation();

    std::mutex mutex;
    BoardClock clock;
    std::vector<Board> boards;
    std::map<StradisHandle, int> decoders; // decoder handle -> board index
    std::map<StradisHandle, BoardSettings> settings;
    StradisHandle nNextHandle = 0x100;
    std::vector<FaultRule> faults;
    int64_t nStaleDoneMs = 0;
    int32_t nInfoUnavailablePolls = 0;
    int32_t nInfoUnavailableLeft = 0;
    std::vector<std::string> journal;

    void Reset(int nBoards);
    // True when a fault rule fires for this call (the caller then fails with its error).
    bool Faulted(const std::string& function, int32_t nCommand, int32_t& nError);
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
    kErrNoSuchBoard = 41
};
