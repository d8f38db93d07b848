/*
 * Holds the emulation's single instance: the board array, the handle maps, the fault and
 * clock-jump rules read from the environment, the call journal and a background thread. Exported
 * calls take its mutex. The thread wakes every 2 ms or when woken, moves all boards on to the
 * clock's time, and delivers the switch callbacks it collected, with the mutex released. Reset
 * puts the settings back to built-in defaults, not to the environment's values.
 */
#include "board_emulation.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace
{
// Each thread keeps its own last error, so one thread's failure never overwrites another's.
thread_local int32_t t_nLastError = 0;
// When the journal reaches this many lines, its older half is dropped: at 20000 lines, 10000 go
// before the new line is added, leaving 10001.
constexpr size_t kJournalCap = 20000;

int EnvInt(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    // Unset or empty gives the fallback; text that is not a number gives 0 through atoi.
    return (v && *v) ? std::atoi(v) : fallback;
}

bool NameMatches(const std::string& function, const std::string& rule)
{
    // A rule matches the exact name, or a tail of it preceded by '_'. Rule "File_Open" matches
    // "StradisDecoder_File_Open", while "ile_Open" does not, since the character before it is 'F'.
    return function == rule ||
           (function.size() > rule.size() && function.compare(function.size() - rule.size(), rule.size(), rule) == 0 &&
            function[function.size() - rule.size() - 1] == '_');
}
} // namespace

void SetLastBoardError(int32_t nError) { t_nLastError = nError; }
int32_t LastBoardError() { return t_nLastError; }

const char* BoardErrorText(int32_t nError)
{
    switch (nError)
    {
    case 0: return "";
    case kErrFileNotFound: return "File not found";
    case kErrNotMpeg: return "Not an MPEG program or video stream";
    case kErrQueueFull: return "The board's file queue is full";
    case kErrNoFile: return "No file on the board";
    case kErrNotEntryPoint: return "Not an entry point of the file";
    case kErrNoIndex: return "The file has no index";
    case kErrIndexMismatch: return "The index does not match the file";
    case kErrIndexStopped: return "Index building stopped";
    case kErrBadHandle: return "Invalid handle";
    case kErrBadParameter: return "Invalid parameter";
    case kStradisErrorAlreadyPlaying: return "The board is already playing";
    case kErrFileFinished: return "The file has finished";
    case kErrNoSuchBoard: return "No such board";
    case kErrHandleBusy: return "Another thread is inside a call on this handle";
    case kErrFileStillOpen: return "The file of these settings is still open on a board";
    case kStradisErrorCueRefused: return "Cue refused: the board is busy";
    default: return "Board error";
    }
}

BoardEmulation& BoardEmulation::Get()
{
    // Built on the first call; its destructor at exit stops the thread and closes the files.
    static BoardEmulation s_Emulation;
    return s_Emulation;
}

BoardEmulation::BoardEmulation()
{
    // A negative count gives zero boards.
    boards.resize(static_cast<size_t>(std::max(0, EnvInt("CARDOVELLINE_BOARD_COUNT", 1))));
    ReadEnvironment();
}

BoardEmulation::~BoardEmulation()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The stop flag is set under the mutex so the thread sees it when its wait ends; the
        // notify below cuts that wait short.
        m_bStop = true;
    }
    m_Wake.notify_all();
    if (m_Thread.joinable())
        m_Thread.join();
    for (Board& b : boards)
        if (b.pTimeline)
            std::fclose(b.pTimeline);
    if (m_pJournalFile)
        std::fclose(m_pJournalFile);
}

void BoardEmulation::ReadEnvironment()
{
    nStaleDoneMs = EnvInt("CARDOVELLINE_BOARD_STALE_DONE_MS", kDefaultStaleDoneMs);
    nStallQueued = EnvInt("CARDOVELLINE_BOARD_STALL_QUEUED", 0);
    nIndexMsPerPercent = EnvInt("CARDOVELLINE_BOARD_INDEX_MS_PER_PERCENT", 0);
    bIndexIgnoresStop = EnvInt("CARDOVELLINE_BOARD_INDEX_IGNORES_STOP", 0) != 0;
    if (const char* text = std::getenv("CARDOVELLINE_BOARD_CLOCK_JUMPS"); text && *text)
    {
        std::stringstream rules(text);
        for (std::string rule; std::getline(rules, rule, ';');)
        {
            std::stringstream parts(rule);
            ClockJump j;
            std::string call, ms;
            // A rule needs all three fields, and one with fewer is skipped. A jump fires once, on
            // the Nth matching call, so N must be at least 1 for it to be reached.
            if (std::getline(parts, j.strFunction, ':') && std::getline(parts, call, ':') && std::getline(parts, ms))
            {
                j.nCall = std::atoi(call.c_str());
                j.nMs = std::atoll(ms.c_str());
                clockJumps.push_back(j);
            }
        }
    }
    nInfoUnavailablePolls = EnvInt("CARDOVELLINE_BOARD_INFO_UNAVAILABLE", 0);
    if (const char* path = std::getenv("CARDOVELLINE_BOARD_JOURNAL"); path && *path)
        m_pJournalFile = std::fopen(path, "ae");
    if (const char* text = std::getenv("CARDOVELLINE_BOARD_FAULTS"); text && *text)
    {
        std::stringstream rules(text);
        for (std::string rule; std::getline(rules, rule, ';');)
        {
            std::stringstream parts(rule);
            FaultRule f;
            std::string command, call, error;
            if (std::getline(parts, f.strFunction, ':') && std::getline(parts, command, ':') &&
                std::getline(parts, call, ':') && std::getline(parts, error))
            {
                // Fields that are not numbers become 0 through atoi, so a command field of "x"
                // means command 0 rather than any command.
                f.nCommand = std::atoi(command.c_str());
                f.nCall = std::atoi(call.c_str());
                f.nError = std::atoi(error.c_str());
                faults.push_back(f);
            }
        }
    }
}

void BoardEmulation::Reset(int nBoards)
{
    for (Board& b : boards)
        if (b.pTimeline)
            std::fclose(b.pTimeline);
    // Every board starts over with no handles, files or callback. Handles given out before the
    // reset no longer map to anything, since the decoder and settings maps are cleared.
    boards.assign(static_cast<size_t>(std::max(0, nBoards)), Board{});
    decoders.clear();
    settings.clear();
    faults.clear();
    journal.clear();
    nOpenFileDeletes = 0;
    nStaleDoneMs = kDefaultStaleDoneMs;
    clockJumps.clear();
    nStallQueued = nQueuedSeen = 0;
    nIndexMsPerPercent = 0;
    bIndexIgnoresStop = false;
    nInfoUnavailablePolls = nInfoUnavailableLeft = nInfoBeyondTotalLeft = 0;
    bHoldSwitchReports = false;
    dFullScaleAtMinimum = 0.0;
    dFullScaleAtMaximum = 30.0;
    // Returns the clock to real time; an offset added by earlier jumps stays.
    clock.SetManual(false, 0);
}

bool BoardEmulation::Faulted(const std::string& function, int32_t nCommand, int32_t& nError)
{
    for (FaultRule& f : faults)
    {
        // Rules are tried in order. Each matching rule counts the call until one fires, and rules
        // after the firing one go uncounted for this call.
        if (!NameMatches(function, f.strFunction) || (f.nCommand != -1 && f.nCommand != nCommand))
            continue;
        ++f.nSeen;
        // With nCall 2, the first matching call counts as 1 and passes, the second fires, and the
        // third (count 3) passes again. With nCall 0, every matching call fires.
        if (f.nCall == 0 || f.nCall == f.nSeen)
        {
            nError = f.nError;
            return true;
        }
    }
    return false;
}

void BoardEmulation::JumpClockFor(const std::string& function)
{
    for (ClockJump& j : clockJumps)
        if (NameMatches(function, j.strFunction) && ++j.nSeen == j.nCall)
        {
            // The boards move on at once, so the body of the call already sees the jumped time.
            clock.AdvanceUs(j.nMs * 1000);
            AdvanceAll();
        }
}

void BoardEmulation::Journal(const std::string& line)
{
    if (journal.size() >= kJournalCap)
        journal.erase(journal.begin(), journal.begin() + kJournalCap / 2);
    journal.push_back(line);
    if (m_pJournalFile)
    {
        std::fprintf(m_pJournalFile, "%s\n", line.c_str());
        // Each line is flushed, so the file is complete up to the last call even if the process
        // ends abruptly.
        std::fflush(m_pJournalFile);
    }
}

void BoardEmulation::AdvanceAll()
{
    const int64_t now = clock.NowUs();
    for (Board& b : boards)
        AdvanceBoard(b, now);
}

void BoardEmulation::StartThread()
{
    // The thread is started once, when the first decoder is created.
    if (!m_Thread.joinable())
        m_Thread = std::thread([this] { ThreadMain(); });
}

void BoardEmulation::ThreadMain()
{
    std::unique_lock<std::mutex> lock(mutex);
    while (!m_bStop)
    {
        // Wakes every 2 ms, or sooner when WakeThread or the destructor notifies.
        m_Wake.wait_for(lock, std::chrono::milliseconds(2));
        if (m_bStop)
            break;
        AdvanceAll();
        // The switch callbacks run outside the lock, on this thread.
        struct Pending
        {
            StradisSwitchFn fn;
            uint32_t context;
            int count;
        };
        std::vector<Pending> calls;
        for (Board& b : boards)
        {
            // While reports are held, the pending counts are kept and go on growing, so a release
            // delivers every switch that happened meanwhile.
            if (bHoldSwitchReports)
                continue;
            if (b.nPendingSwitches > 0 && b.fnSwitch)
                calls.push_back({b.fnSwitch, b.nSwitchContext, b.nPendingSwitches});
            b.nPendingSwitches = 0;
        }
        if (calls.empty())
            continue;
        // Callbacks run with the mutex released, so a callback that calls back into the library
        // can take the lock again.
        lock.unlock();
        for (const Pending& p : calls)
            for (int i = 0; i < p.count; ++i)
                p.fn(p.context, 0, 1);
        lock.lock();
    }
}
