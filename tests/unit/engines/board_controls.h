// The emulated board's test controls (StradisTest_*), reached in the same
// library instance the engine binds, and a host that records what the engine
// logs and asks for.
#pragma once

#include "engines/board/stradis_decoder_api.h"
#include "engines/board/stradis_host.h"
#include "platform/sys/shared_library.h"

#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

// Loads the emulated board library once. Each control looks up a StradisTest_* function by name in
// that library and calls it.
class BoardControls
{
public:
    BoardControls()
    {
        // Throwing here makes a test fail at construction, not later on a null call.
        if (!m_Lib.Load(kStradisLibraryFile, "CARDOVELLINE_LIB_DIR"))
            throw std::runtime_error("emulated board not found: " + m_Lib.Error());
    }
    // Bool and count arguments pass as int32_t, because the controls take C types.
    void Reset(int boards = 1) { Fn<void (*)(int32_t)>("StradisTest_Reset")(boards); }
    void ManualClock(bool on) { Fn<void (*)(int32_t)>("StradisTest_SetManualClock")(on ? 1 : 0); }
    void AdvanceMs(int64_t ms) { Fn<void (*)(int64_t)>("StradisTest_AdvanceClockMs")(ms); }
    void AddFault(const char* function, int32_t command, int32_t call, int32_t error)
    {
        Fn<void (*)(const char*, int32_t, int32_t, int32_t)>("StradisTest_AddFault")(function, command, call, error);
    }
    void BoardType(int32_t board, int32_t type) { Fn<void (*)(int32_t, int32_t)>("StradisTest_SetBoardType")(board, type); }
    void StaleDoneMs(int32_t ms) { Fn<void (*)(int32_t)>("StradisTest_SetStaleDoneMs")(ms); }
    void IndexMsPerPercent(int32_t ms) { Fn<void (*)(int32_t)>("StradisTest_SetIndexMsPerPercent")(ms); }
    void InfoBeyondTotalPolls(int32_t polls) { Fn<void (*)(int32_t)>("StradisTest_SetInfoBeyondTotalPolls")(polls); }
    void AudioFullScale(double atMinimum, double atMaximum)
    {
        Fn<void (*)(double, double)>("StradisTest_SetAudioFullScale")(atMinimum, atMaximum);
    }
    void StallQueued(int32_t n) { Fn<void (*)(int32_t)>("StradisTest_SetStallQueued")(n); }
    void InfoUnavailablePolls(int32_t polls) { Fn<void (*)(int32_t)>("StradisTest_SetInfoUnavailablePolls")(polls); }
    void IndexIgnoresStop(bool on) { Fn<void (*)(int32_t)>("StradisTest_SetIndexIgnoresStop")(on ? 1 : 0); }
    // Holds the board's switch reports back (a library that reports late), or lets the held ones run.
    void HoldSwitchReports(bool on) { Fn<void (*)(int32_t)>("StradisTest_HoldSwitchReports")(on ? 1 : 0); }
    // Calls the board refused because another thread was inside a call on the same handle.
    int32_t HandleConflicts() { return Fn<int32_t (*)()>("StradisTest_HandleConflicts")(); }
    // Settings deletes the board refused because their file was still open on it.
    int32_t OpenFileDeletes() { return Fn<int32_t (*)()>("StradisTest_OpenFileDeletes")(); }
    int32_t State(int32_t board = 0) { return Fn<int32_t (*)(int32_t)>("StradisTest_BoardState")(board); }
    int64_t ShownFrame(int32_t board = 0) { return Fn<int64_t (*)(int32_t)>("StradisTest_ShownFrame")(board); }
    int32_t QueuedFiles(int32_t board = 0) { return Fn<int32_t (*)(int32_t)>("StradisTest_QueuedFiles")(board); }
    // Two calls: a null buffer first returns the size needed, then the second call fills the
    // string. The resize drops the last byte, the terminating NUL.
    std::string Journal()
    {
        auto fn = Fn<int32_t (*)(char*, int32_t)>("StradisTest_Journal");
        std::string text(static_cast<size_t>(fn(nullptr, 0)), '\0');
        fn(text.data(), static_cast<int32_t>(text.size()));
        text.resize(text.size() - 1);
        return text;
    }
    // Lines of the journal that begin with `call`.
    int Count(const std::string& call)
    {
        int n = 0;
        const std::string j = Journal();
        // Counts "call(" only at the start of a line. For example, "Stop" counts "Stop(...)" but
        // not "xStop(" or "StopAll(".
        for (size_t pos = 0; (pos = j.find(call + "(", pos)) != std::string::npos; ++pos)
            n += (pos == 0 || j[pos - 1] == '\n');
        return n;
    }

private:
    // The symbol is cast to F without any check of its signature, so each caller must give the
    // exported function's exact type.
    template <typename F> F Fn(const char* name)
    {
        auto f = reinterpret_cast<F>(m_Lib.Symbol(name));
        if (!f)
            throw std::runtime_error(std::string("missing test control ") + name);
        return f;
    }
    sys::CSharedLibrary m_Lib;
};

// Records what the engine asks of its host. Each query returns a public field the test sets,
// onStop runs when a stop is asked for, and status lines and log notes are kept for assertions.
class RecordingStradisHost : public IStradisHost
{
public:
    CQueue* pPlaying = nullptr;
    int64_t nTimeOfDayMs = 0;
    // -1 is returned until a test sets a standard.
    int32_t nStandard = -1;
    bool bClosedCaptions = true;
    bool bGenLock = true;
    std::function<void()> onStop;
    struct Reply
    {
        CQueue* entry;
        std::string code, text;
    };
    std::vector<Reply> replies;

    int32_t VideoStandard() override { return nStandard; }
    bool ClosedCaptions() override { return bClosedCaptions; }
    bool GenLock() override { return bGenLock; }
    CQueue* PlayingEntry() override { return pPlaying; }
    int64_t TickTimeOfDayMs() override { return nTimeOfDayMs; }
    void StopCurrentPlay() override
    {
        if (onStop)
            onStop();
    }
    void WriteTechLog(const std::string& note) override
    {
        // The log is guarded by m_Mutex, so notes may arrive from a thread other than the test's.
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Log.push_back(note);
    }
    void SendStatusLine(CQueue* e, const std::string& code, const std::string& text) override
    {
        // Replies are appended without taking the lock.
        replies.push_back({e, code, text});
    }
    void ClearLog()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Log.clear();
    }
    bool Logged(const std::string& text) { return LogCount(text) > 0; }
    // Counts entries containing text anywhere. Each entry counts at most once.
    int LogCount(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        int n = 0;
        for (const std::string& l : m_Log)
            n += l.find(text) != std::string::npos;
        return n;
    }

private:
    std::mutex m_Mutex;
    std::vector<std::string> m_Log;
};
