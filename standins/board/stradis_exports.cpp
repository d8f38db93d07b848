// The exported functions of the emulated decoder-board library, under the
// real library's names, plus test controls under the StradisTest_ prefix
// that the product never binds. Every call is journalled as
// "Name(arguments) = result".
#include "board_emulation.h"
#include "handle_gate.h"

#include <chrono>
#include <cstdarg>
#include <thread>
#include <cstring>
#include <sys/stat.h>

#define STRADIS_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
// The single emulation instance, created on first use.
BoardEmulation& E() { return BoardEmulation::Get(); }

// Holds the emulation's lock and brings every board up to now.
struct Scope
{
    // The lock is taken as the member is initialised, before the constructor body advances the
    // boards, so each call sees play moved on to its own time under the lock.
    std::unique_lock<std::mutex> lock{E().mutex};
    Scope() { E().AdvanceAll(); }
};

__attribute__((format(printf, 1, 2))) std::string Fmt(const char* fmt, ...)
{
    char buf[512];
    va_list args;
    va_start(args, fmt);
    // Output longer than 511 characters is cut off, so long arguments appear shortened in the
    // journal.
    std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    return buf;
}

template <typename T> T Done(const char* fn, const std::string& args, T result)
{
    // Results go through std::to_string, so handles and 64-bit positions are journalled as decimal
    // numbers.
    E().Journal(std::string(fn) + "(" + args + ") = " + std::to_string(result));
    return result;
}

int32_t Fail(int32_t error)
{
    // Sets the thread's last error and returns -1, so a body can write return Fail(...) as its
    // result.
    SetLastBoardError(error);
    return -1;
}

Board* BoardOf(StradisHandle h)
{
    auto it = E().decoders.find(h);
    // The pointer points into the boards vector and is used only while the lock is held.
    return it == E().decoders.end() ? nullptr : &E().boards[static_cast<size_t>(it->second)];
}

BoardSettings* SettingsOf(StradisHandle h)
{
    auto it = E().settings.find(h);
    return it == E().settings.end() ? nullptr : &it->second;
}

// The board's index is its distance from the start of the vector.
int BoardIndexOf(const Board& b) { return static_cast<int>(&b - E().boards.data()); }

// True when a fault rule fires; the result is then the failure with its error.
bool Injected(const char* fn, int32_t command = -1)
{
    int32_t error = 0;
    if (!E().Faulted(fn, command, error))
        return false;
    // The rule's error becomes the last error. In BoardCall, an error of 0 answers success without
    // running the body.
    SetLastBoardError(error);
    return true;
}

// Reads the MPEG picture-rate code from the first sequence header in the
// file's first megabyte; 0 when the file is not an MPEG program or video stream.
int32_t ReadRateCode(const std::string& path, bool& found)
{
    found = false;
    FILE* f = std::fopen(path.c_str(), "rbe");
    if (!f)
        return 0;
    // found means only that the file opened; a file that opens but is not MPEG answers 0 with
    // found set.
    found = true;
    std::vector<uint8_t> head(1 << 20);
    const size_t got = std::fread(head.data(), 1, head.size(), f);
    std::fclose(f);
    // The file must start with a pack header (0xBA) or sequence header (0xB3) start code. After
    // that, the first sequence header within the bytes read gives the code in the low four bits of
    // its eighth byte.
    if (got < 12 || head[0] != 0 || head[1] != 0 || head[2] != 1 || (head[3] != 0xBA && head[3] != 0xB3))
        return 0;
    for (size_t i = 0; i + 8 <= got; ++i)
        if (head[i] == 0 && head[i + 1] == 0 && head[i + 2] == 1 && head[i + 3] == 0xB3)
            return head[i + 7] & 0x0F;
    return 0;
}

int32_t FpsX1000(int32_t rateCode)
{
    static const int32_t table[] = {29970, 23976, 24000, 25000, 29970, 30000, 50000, 59940, 60000};
    // Codes 1 to 8 give the MPEG frame rates times 1000, so code 3 gives 25000; any other code, 0
    // included, falls back to 29970.
    return (rateCode >= 1 && rateCode <= 8) ? table[rateCode] : 29970;
}

std::string FileNameOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    // Only '/' separates folders here; a path without one is its own name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One call on a board handle (and a settings handle when the call takes one):
// the handle gate, fault rules, handle check, the body's result, the journal.
template <typename F> int32_t BoardCall(const char* fn, StradisHandle h, const std::string& args, F body,
                                        int32_t command = -1, StradisHandle hs = 0)
{
    // The gate comes before the lock. A refused call returns -1 with kErrHandleBusy and writes no
    // journal line.
    HandleGate gate(fn, {h, hs});
    if (!gate)
        return -1;
    Scope s;
    // A due clock jump is applied after the boards were brought up to now, so the body sees the
    // jumped time.
    E().JumpClockFor(fn);
    if (Injected(fn, command))
        return Done(fn, args, LastBoardError() == 0 ? 0 : -1);
    Board* b = BoardOf(h);
    if (!b)
        return Done(fn, args, Fail(kErrBadHandle));
    // The body's result is narrowed to int32_t, so a body can return either the value of Fail or a
    // plain 0.
    return Done(fn, args, static_cast<int32_t>(body(*b)));
}

// One call on a decoder-settings handle.
template <typename F> int32_t SettingsCall(const char* fn, StradisHandle h, const std::string& args, F body)
{
    HandleGate gate(fn, {h});
    if (!gate)
        return -1;
    Scope s;
    // Here an injected fault always answers -1, even one whose error is 0.
    if (Injected(fn))
        return Done(fn, args, -1);
    BoardSettings* st = SettingsOf(h);
    if (!st)
        return Done(fn, args, Fail(kErrBadHandle));
    return Done(fn, args, static_cast<int32_t>(body(*st)));
}

void ResetBoardPlay(Board& board, int64_t now)
{
    // A black marker is written only when a frame was on the output; boards that are holding or
    // black write none.
    if (board.eOutput == OutputShows::Frame)
    {
        board.eOutput = OutputShows::Black;
        RecordOutputMarker(board, now);
    }
    // Every queued file leaves, and the board goes back to idle with its counter at 0.
    board.files.clear();
    board.eState = STRADIS_BOARD_IDLE;
    board.nShownFrame = board.nCounterBase = 0;
}
} // namespace

// ---- errors and boards ------------------------------------------------------

STRADIS_EXPORT int32_t Stradis_GetLastError() { return LastBoardError(); }

// Only looks up the error text, with no lock and no journal line.
STRADIS_EXPORT const char* Stradis_GetErrorText(int32_t code) { return BoardErrorText(code); }

STRADIS_EXPORT int32_t Stradis_GetNumberOfDecoders()
{
    Scope s;
    return Done(__func__, "", static_cast<int32_t>(E().boards.size()));
}

STRADIS_EXPORT StradisHandle StradisDecoder_Create(int32_t board)
{
    Scope s;
    const std::string args = Fmt("%d", board);
    // Creation takes no gate, since no handle exists yet.
    if (Injected(__func__))
        return Done(__func__, args, StradisHandle(0));
    if (board < 0 || board >= static_cast<int32_t>(E().boards.size()))
    {
        SetLastBoardError(kErrNoSuchBoard);
        return Done(__func__, args, StradisHandle(0));
    }
    // Decoder and settings handles come from the same counter, starting at 0x100, so one number
    // never names both.
    const StradisHandle h = E().nNextHandle++;
    E().decoders[h] = board;
    Board& b = E().boards[static_cast<size_t>(board)];
    ++b.nHandles;
    OpenTimeline(b, board);
    // The first decoder starts the library thread that advances play and runs the switch
    // callbacks.
    E().StartThread();
    return Done(__func__, args, h);
}

STRADIS_EXPORT int32_t StradisDecoder_Delete(StradisHandle h)
{
    HandleGate gate(__func__, {h});
    if (!gate)
        return -1;
    Scope s;
    const std::string args = Fmt("%u", h);
    Board* b = BoardOf(h);
    if (!b)
        return Done(__func__, args, Fail(kErrBadHandle));
    // The handle is removed first, so later calls with it fail with kErrBadHandle.
    E().decoders.erase(h);
    // The board keeps playing while any handle on it is open; its last
    // handle closes every file opened on it.
    if (--b->nHandles == 0)
    {
        // Example: with two handles open on board 0, deleting one leaves play running. Deleting
        // the second clears the queue, drops the callback and marks each file open on the board as
        // closed.
        ResetBoardPlay(*b, E().clock.NowUs());
        b->fnSwitch = nullptr;
        for (auto& [hs, st] : E().settings)
            if (st.nOpenOnBoard == BoardIndexOf(*b))
                st.nOpenOnBoard = -1;
    }
    return Done(__func__, args, 0);
}

STRADIS_EXPORT int32_t StradisDecoder_Config_GetBoardType(StradisHandle h)
{
    HandleGate gate(__func__, {h});
    if (!gate)
        return -1;
    Scope s;
    Board* b = BoardOf(h);
    // An unknown handle gives -1 with kErrBadHandle.
    return Done(__func__, Fmt("%u", h), b ? b->nType : Fail(kErrBadHandle));
}

// ---- board defaults and levels -----------------------------------------------

STRADIS_EXPORT int32_t StradisDecoder_SetDefault_VideoOutputStandard(StradisHandle h, int32_t standard)
{
    // The comma expression stores the value and then yields 0, the call's result.
    return BoardCall(__func__, h, Fmt("%u, %d", h, standard), [&](Board& b) { return b.nDefaultStandard = standard, 0; });
}

STRADIS_EXPORT int32_t StradisDecoder_SetDefault_MonitorType(StradisHandle h, int32_t type)
{
    return BoardCall(__func__, h, Fmt("%u, %d", h, type), [&](Board& b) { return b.nMonitorType = type, 0; });
}

STRADIS_EXPORT int32_t StradisDecoder_SetDefault_ClosedCaption(StradisHandle h, int32_t a, int32_t b2, int32_t c)
{
    // The closed-caption values are only journalled; the board keeps nothing.
    return BoardCall(__func__, h, Fmt("%u, %d, %d, %d", h, a, b2, c), [](Board&) { return 0; });
}

STRADIS_EXPORT int32_t StradisDecoder_SetDefault_GenLock(StradisHandle h, int32_t on, int32_t offset)
{
    // Only the on flag is kept; the offset is journalled but not stored, unlike in
    // GenLock_SetOffsetNS.
    return BoardCall(__func__, h, Fmt("%u, %d, %d", h, on, offset), [&](Board& b) { return b.bGenLock = on != 0, 0; });
}

STRADIS_EXPORT int32_t StradisDecoder_GenLock_Set(StradisHandle h, int32_t on)
{
    return BoardCall(__func__, h, Fmt("%u, %d", h, on), [&](Board& b) { return b.bGenLock = on != 0, 0; });
}

STRADIS_EXPORT int32_t StradisDecoder_GenLock_SetOffsetNS(StradisHandle h, int32_t ns)
{
    return BoardCall(__func__, h, Fmt("%u, %d", h, ns), [&](Board& b) { return b.nGenLockOffsetNs = ns, 0; });
}

STRADIS_EXPORT int32_t StradisDecoder_Denc_SetChromaPhaseDeg(StradisHandle h, double degrees)
{
    return BoardCall(__func__, h, Fmt("%u, %.2f", h, degrees), [&](Board& b) { return b.dChromaPhase = degrees, 0; });
}

STRADIS_EXPORT int32_t StradisDecoder_AudioLevel_SetVolBal(StradisHandle h, double volume, double balance)
{
    return BoardCall(__func__, h, Fmt("%u, %.4f, %.4f", h, volume, balance),
                     [&](Board& b) { return b.dVolume = volume, b.dBalance = balance, 0; });
}

// Audio configuration: levels 0..100, full scale 0..30 dB, 0.003 dB per step
// and level unit, so a level maps to dB and back without loss.
STRADIS_EXPORT double StradisDecoder_Config_GetAudioIncrementalGain(StradisHandle) { return 0.003; }
STRADIS_EXPORT double StradisDecoder_Config_GetAudioFullScaleOutputLevelAtMinimum(StradisHandle h)
{
    HandleGate gate(__func__, {h});
    // A refused gate answers 0.0, and the thread's last error then holds kErrHandleBusy.
    if (!gate)
        return 0.0;
    Scope s;
    // These getters write no journal line.
    return E().dFullScaleAtMinimum;
}
STRADIS_EXPORT double StradisDecoder_Config_GetAudioFullScaleOutputLevelAtMaximum(StradisHandle h)
{
    HandleGate gate(__func__, {h});
    if (!gate)
        return 0.0;
    Scope s;
    return E().dFullScaleAtMaximum;
}
STRADIS_EXPORT double StradisDecoder_Config_GetAudioBalancedGainDifference(StradisHandle) { return 0.0; }
STRADIS_EXPORT int32_t StradisDecoder_Config_GetAudioMinimumLevelSetting(StradisHandle) { return 0; }
STRADIS_EXPORT int32_t StradisDecoder_Config_GetAudioMaximumLevelSetting(StradisHandle) { return 100; }

// ---- decoder settings and the index ------------------------------------------

STRADIS_EXPORT StradisHandle StradisDecoderSettings_Create(int32_t standard)
{
    Scope s;
    // Settings creation takes no gate; an injected fault answers handle 0.
    if (Injected(__func__))
        return Done(__func__, Fmt("%d", standard), StradisHandle(0));
    const StradisHandle h = E().nNextHandle++;
    // operator[] creates the settings with their defaults, then the standard is stored.
    E().settings[h].nStandard = standard;
    return Done(__func__, Fmt("%d", standard), h);
}

STRADIS_EXPORT int32_t StradisDecoderSettings_Delete(StradisHandle hs)
{
    HandleGate gate(__func__, {hs});
    if (!gate)
        return -1;
    Scope s;
    const BoardSettings* st = SettingsOf(hs);
    if (!st)
        return Done(__func__, Fmt("%u", hs), Fail(kErrBadHandle));
    // Settings whose file is open on a board belong to the board until
    // File_Close: a library may hold that file and its slot for ever.
    if (st->nOpenOnBoard >= 0)
    {
        // The refusal is counted for StradisTest_OpenFileDeletes, and the settings stay usable.
        ++E().nOpenFileDeletes;
        std::fprintf(stderr,
                     "emulated board: StradisDecoderSettings_Delete of settings %u whose file is still open on the "
                     "board (board %d)\n",
                     hs, st->nOpenOnBoard);
        std::fflush(stderr);
        return Done(__func__, Fmt("%u", hs), Fail(kErrFileStillOpen));
    }
    // A deleted file leaves every board it was queued on.
    for (Board& b : E().boards)
        for (size_t i = 0; i < b.files.size(); ++i)
            if (b.files[i].hSettings == hs)
            {
                // The current file leaves according to its own end-in-black setting: false holds
                // the last frame, true goes black.
                if (i == 0)
                    RemoveCurrentFile(b, !b.files[0].bEndInBlack, E().clock.NowUs());
                else
                    b.files.erase(b.files.begin() + static_cast<long>(i));
                // A file can be queued only once per board, so the first match is the only one.
                break;
            }
    E().settings.erase(hs);
    return Done(__func__, Fmt("%u", hs), 0);
}

STRADIS_EXPORT int32_t StradisDecoderSettings_Set_m_bEndInBlack(StradisHandle hs, int32_t on)
{
    // Files already queued keep the value copied at File_Queue; a change reaches only later
    // queues.
    return SettingsCall(__func__, hs, Fmt("%u, %d", hs, on), [&](BoardSettings& st) { return st.bEndInBlack = on, 0; });
}

STRADIS_EXPORT int32_t StradisDecoderSettings_Set_m_bSearchForAllStreams(StradisHandle hs, int32_t on)
{
    return SettingsCall(__func__, hs, Fmt("%u, %d", hs, on),
                        [&](BoardSettings& st) { return st.bSearchForAllStreams = on, 0; });
}

STRADIS_EXPORT int32_t StradisDecoderSettings_SetVideoLevelsEnable(StradisHandle hs, int32_t on)
{
    return SettingsCall(__func__, hs, Fmt("%u, %d", hs, on),
                        [&](BoardSettings& st) { return st.bVideoLevelsEnabled = on, 0; });
}

STRADIS_EXPORT int32_t StradisDecoderSettings_SetVideoLevels(StradisHandle hs, double gain, double brightness,
                                                             double gamma, double saturation, double hue, int32_t flags)
{
    return SettingsCall(__func__, hs,
                        Fmt("%u, %.3f, %.3f, %.3f, %.3f, %.3f, %d", hs, gain, brightness, gamma, saturation, hue, flags),
                        [&](BoardSettings& st) {
                            const double v[5] = {gain, brightness, gamma, saturation, hue};
                            // Stored in the order gain, brightness, gamma, saturation, hue; the
                            // flags are only journalled.
                            std::memcpy(st.adVideoLevels, v, sizeof v);
                            return 0;
                        });
}

STRADIS_EXPORT int32_t StradisDecoderSettings_Get_m_PictureRate(StradisHandle hs)
{
    // Indexed settings answer the index's code; otherwise the code read from the header at
    // File_Open is answered, 0 before any open.
    return SettingsCall(__func__, hs, Fmt("%u", hs),
                        [](BoardSettings& st) { return st.bIndexed ? st.index.nRateCode : st.nRateCode; });
}

STRADIS_EXPORT int32_t StradisDecoderSettings_Index_GetFrameCount(StradisHandle hs)
{
    return SettingsCall(__func__, hs, Fmt("%u", hs),
                        [](BoardSettings& st) { return st.bIndexed ? st.index.nFrameCount : 0; });
}

STRADIS_EXPORT int32_t StradisDecoderSettings_Index_Init(StradisHandle hs, int32_t mode, StradisIndexProgressFn fn,
                                                         void* context, const char* folder, const char* name)
{
    // The whole call, the build's scan without the lock included, is inside the handle.
    HandleGate gate(__func__, {hs});
    if (!gate)
        return -1;
    // A plain lock is taken instead of Scope, so the boards are not advanced on entry here.
    std::unique_lock<std::mutex> lock(E().mutex);
    // The folder and name are joined as given, with no separator added; a null part counts as
    // empty.
    const std::string indexPath = std::string(folder ? folder : "") + (name ? name : "");
    const std::string args = Fmt("%u, %d, %s, %s", hs, mode, fn ? "callback" : "none", indexPath.c_str());
    // The fault rule's command field is matched against the mode here.
    if (Injected(__func__, mode))
        return Done(__func__, args, -1);
    BoardSettings* st = SettingsOf(hs);
    if (!st)
        return Done(__func__, args, Fail(kErrBadHandle));
    // The settings need a file from File_Open before an index can be loaded or built.
    if (st->strPath.empty())
        return Done(__func__, args, Fail(kErrNoFile));
    const std::string source = st->strPath;
    StxIndex index;
    if (mode == STRADIS_INDEX_LOAD)
    {
        const StxResult r = LoadStxIndex(indexPath, source, index);
        if (r != StxResult::Ok)
            return Done(__func__, args, Fail(r == StxResult::Missing ? kErrNoIndex : kErrIndexMismatch));
    }
    else if (mode == STRADIS_INDEX_BUILD)
    {
        // The scan runs without the lock: the board plays on meanwhile.
        const int32_t msPerPercent = E().nIndexMsPerPercent;
        // Both test settings are read under the lock, before it is released for the scan.
        const bool ignoresStop = E().bIndexIgnoresStop;
        lock.unlock();
        const StxResult r = BuildStxIndex(source, index, [fn, context, msPerPercent, ignoresStop](int percent) {
            if (msPerPercent > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(msPerPercent));
            const bool stop = fn && fn(percent, context) != 0;
            // A nonzero answer from the progress callback stops the build, unless the test control
            // says to ignore it; the sleep models a slower disk.
            return stop && !ignoresStop;
        });
        // The index file is also written without the lock.
        const bool saved = r == StxResult::Ok && SaveStxIndex(indexPath, index);
        lock.lock();
        // A scan that succeeded but could not be saved fails with kErrBadParameter, as does any
        // result not named here.
        if (r != StxResult::Ok || !saved)
            return Done(__func__, args,
                        Fail(r == StxResult::Stopped  ? kErrIndexStopped
                             : r == StxResult::Missing ? kErrFileNotFound
                             : r == StxResult::NotMpeg ? kErrNotMpeg
                                                       : kErrBadParameter));
        // The settings are looked up again, since the map may have changed while the lock was
        // released.
        st = SettingsOf(hs);
        if (!st)
            return Done(__func__, args, Fail(kErrBadHandle));
    }
    else
        return Done(__func__, args, Fail(kErrBadParameter));
    // The new index replaces the earlier one only on success; a failed call keeps the old index
    // and its flag.
    st->index = std::move(index);
    st->bIndexed = true;
    return Done(__func__, args, 0);
}

STRADIS_EXPORT int32_t StradisDecoderSettings_Index_GetEntryPointByFrame64(StradisHandle hs, int32_t frame, int32_t mode,
                                                                           int64_t* bytePos, int32_t* entryFrame)
{
    return SettingsCall(__func__, hs, Fmt("%u, %d, %d", hs, frame, mode), [&](BoardSettings& st) {
        if (!st.bIndexed || st.index.entries.empty())
            return Fail(kErrNoIndex);
        if (mode != FINDMODE_PREVIOUS && mode != FINDMODE_NEXT)
            return Fail(kErrBadParameter);
        // PREVIOUS: the last entry point at or before the frame (the first one
        // when none is); NEXT: the first one at or after it (the last one when
        // none is), as a real index answers.
        const auto& entries = st.index.entries;
        // Example with entries at frames 0, 12 and 24: frame 15 gives 12 for PREVIOUS and 24 for
        // NEXT; frame 30 with NEXT gives 24; frame -1 with PREVIOUS gives 0. Each loop keeps the
        // last match in the order it runs, which gives these answers when entries are stored by
        // rising frame.
        const StxEntry* found = &entries.front();
        if (mode == FINDMODE_PREVIOUS)
        {
            for (const StxEntry& e : entries)
                if (e.nFrame <= frame)
                    found = &e;
        }
        else
        {
            found = &entries.back();
            for (auto it = entries.rbegin(); it != entries.rend(); ++it)
                if (it->nFrame >= frame)
                    found = &*it;
        }
        *bytePos = found->nBytePos;
        *entryFrame = static_cast<int32_t>(found->nFrame);
        return 0;
    });
}

// ---- files on the board ------------------------------------------------------

STRADIS_EXPORT int32_t StradisDecoder_File_Open(StradisHandle h, const char* path, StradisHandle hs)
{
    // A null path is treated as empty, which fails as file not found because the empty path cannot
    // be opened.
    const std::string file = path ? path : "";
    return BoardCall(__func__, h, Fmt("%u, %s, %u", h, file.c_str(), hs), [&](Board& b) {
        BoardSettings* st = SettingsOf(hs);
        if (!st)
            return Fail(kErrBadHandle);
        bool found = false;
        // The file is read at open, not at queue time; found false means it could not be opened.
        const int32_t rate = ReadRateCode(file, found);
        if (!found)
            return Fail(kErrFileNotFound);
        if (rate == 0)
            return Fail(kErrNotMpeg);
        st->strPath = file;
        st->nRateCode = rate;
        // A new open drops the index flag, so the file must be indexed again, or it is scanned at
        // File_Queue.
        st->bIndexed = false;
        // The settings now belong to this board until File_Close or the board's last decoder is
        // deleted; StradisDecoderSettings_Delete refuses them until then.
        st->nOpenOnBoard = BoardIndexOf(b);
        return 0;
    }, -1, hs);
}

STRADIS_EXPORT int32_t StradisDecoder_File_Init(StradisHandle h, StradisHandle hs)
{
    return BoardCall(__func__, h, Fmt("%u, %u", h, hs), [&](Board& b) {
        BoardSettings* st = SettingsOf(hs);
        if (!st || st->strPath.empty())
            return Fail(st ? kErrNoFile : kErrBadHandle);
        // Init clears the whole queue and the output, whatever files are on the board; the
        // settings stay open.
        ResetBoardPlay(b, E().clock.NowUs());
        return 0;
    }, -1, hs);
}

STRADIS_EXPORT int32_t StradisDecoder_File_Queue(StradisHandle h, StradisHandle hs, int32_t flags)
{
    return BoardCall(__func__, h, Fmt("%u, %u, %d", h, hs, flags), [&](Board& b) {
        BoardSettings* st = SettingsOf(hs);
        if (!st || st->strPath.empty())
            return Fail(st ? kErrNoFile : kErrBadHandle);
        // A board holds at most one current file and one waiting file.
        if (b.files.size() >= 2)
            return Fail(kErrQueueFull);
        // The same settings cannot be queued twice on one board.
        for (const QueuedFile& f : b.files)
            if (f.hSettings == hs)
                return Fail(kErrBadParameter);
        StxIndex scanned;
        const StxIndex* index = &st->index;
        // The scan runs with the lock held and no progress callback. Its result is used for this
        // queue only, and the settings stay unindexed.
        if (!st->bIndexed)
        {
            // Without an index the board still plays the file; it counts its frames itself.
            if (BuildStxIndex(st->strPath, scanned, nullptr) != StxResult::Ok)
                return Fail(kErrNotMpeg);
            index = &scanned;
        }
        QueuedFile q;
        q.hSettings = hs;
        q.strName = FileNameOf(st->strPath);
        q.nFrames = index->nFrameCount;
        q.nFpsX1000 = FpsX1000(index->nRateCode);
        q.bEndInBlack = st->bEndInBlack;
        // Only queues that passed the checks above count towards the stalling test control.
        q.bStalls = E().NextQueuedStalls();
        b.files.push_back(q);
        // Only the first file loads the board; a second one waits and takes over at the end of the
        // first without changing the state.
        if (b.files.size() == 1)
        {
            b.eState = STRADIS_BOARD_LOADED;
            b.nShownFrame = b.nCounterBase = 0;
        }
        return 0;
    }, -1, hs);
}

STRADIS_EXPORT int32_t StradisDecoder_File_Command(StradisHandle h, int32_t command, int32_t parameter)
{
    return BoardCall(
        __func__, h, Fmt("%u, %d, %d", h, command, parameter),
        [&](Board& b) {
            const int64_t now = E().clock.NowUs();
            switch (command)
            {
            case FILE_STOP:
            {
                // The current file stops and stays on the board (it can be cued
                // again); the output goes black or holds the last frame.
                b.nLastStopUs = now;
                const bool wasShowing = b.eOutput == OutputShows::Frame;
                // Example: with a frame on the output, parameter 2 gives hold and a HOLD line.
                // Parameter 2 on a black output stays black and writes nothing. Any other
                // parameter goes black.
                const OutputShows output = parameter == 2 && b.eOutput != OutputShows::Black ? OutputShows::Hold
                                                                                              : OutputShows::Black;
                if (output != b.eOutput || wasShowing)
                {
                    b.eOutput = output;
                    RecordOutputMarker(b, now);
                }
                // An empty board keeps its state; a board with files becomes stopped at frame 0,
                // with the file kept for a new cue.
                if (!b.files.empty())
                {
                    b.eState = STRADIS_BOARD_STOPPED;
                    b.nShownFrame = b.nCounterBase = 0;
                }
                return 0;
            }
            case FILE_CUE_FIRST_FRAME:
                if (b.files.empty())
                    return Fail(kErrNoFile);
                // A cue is refused while playing or paused; in any other state the file is cued to
                // its first frame.
                if (b.eState == STRADIS_BOARD_PLAYING || b.eState == STRADIS_BOARD_PAUSED)
                    return Fail(kStradisErrorCueRefused);
                b.nShownFrame = b.nCounterBase = 0;
                b.eState = STRADIS_BOARD_CUED;
                // The first frame goes on the output at once.
                b.eOutput = OutputShows::Frame;
                return 0;
            case FILE_PLAY:
                if (b.files.empty())
                    return Fail(kErrNoFile);
                if (b.eState == STRADIS_BOARD_PLAYING)
                    return Fail(kStradisErrorAlreadyPlaying);
                // A done file must be cued again before it can play.
                if (b.eState == STRADIS_BOARD_DONE)
                    return Fail(kErrFileFinished);
                StartPlaying(b, now);
                // The count of unavailable GetInfo polls set by the test control starts again with
                // every play.
                E().nInfoUnavailableLeft = E().nInfoUnavailablePolls;
                return 0;
            case FILE_PAUSE:
                // A second pause answers success and changes nothing.
                if (b.eState == STRADIS_BOARD_PAUSED)
                    return 0;
                if (b.eState != STRADIS_BOARD_PLAYING)
                    return Fail(b.files.empty() ? kErrNoFile : kErrBadParameter);
                // The frame reached now is frozen as the shown frame.
                b.nShownFrame = ShownFrame(b, now);
                b.eState = STRADIS_BOARD_PAUSED;
                return 0;
            case FILE_NEXT_FRAME:
            {
                if (b.files.empty())
                    return Fail(kErrNoFile);
                if (parameter < 1)
                    return Fail(kErrBadParameter);
                // Example: shown frame 10 and parameter 3 give 13; in a 12-frame file the step
                // stops at 11.
                const int64_t target = std::min(ShownFrame(b, now) + parameter, b.files.front().nFrames - 1);
                if (b.eState == STRADIS_BOARD_PLAYING)
                {
                    // While playing, play restarts from the target frame at the current time, so
                    // the clock runs on from there.
                    b.nPlayStartFrame = b.nTimelineNextFrame = target;
                    b.nPlayStartUs = now;
                }
                else
                    b.nShownFrame = target;
                return 0;
            }
            default:
                // Any command not handled here fails with kErrBadParameter.
                return Fail(kErrBadParameter);
            }
        },
        command);
}

STRADIS_EXPORT int32_t StradisDecoder_File_CancelNext(StradisHandle h)
{
    return BoardCall(__func__, h, Fmt("%u", h), [](Board& b) {
        // Answers 1 with no error set when no file waits, so 1 here is not a failure.
        if (b.files.size() < 2)
            return 1; // nothing left to cancel
        b.files.pop_back();
        return 0;
    });
}

STRADIS_EXPORT int32_t StradisDecoder_File_WaitForDone(StradisHandle h, int32_t timeoutMs)
{
    return BoardCall(__func__, h, Fmt("%u, %d", h, timeoutMs), [](Board& b) {
        const int64_t now = E().clock.NowUs();
        // 0 means done and 1 not yet; the call answers at once rather than waiting for timeoutMs.
        if (b.files.empty() || b.eState == STRADIS_BOARD_DONE || b.eState == STRADIS_BOARD_STOPPED)
            return 0;
        // Example with the 500 ms default: after a STOP at 1000000 us, every call before 1500000
        // us answers done, even if a new file is playing by then.
        if (b.nLastStopUs >= 0 && now - b.nLastStopUs < E().nStaleDoneMs * 1000)
            return 0; // a stale report of the file stopped a moment ago
        return 1;
    });
}

STRADIS_EXPORT int64_t StradisDecoder_File_SetPosition64(StradisHandle h, int64_t bytePos, int32_t paused)
{
    return BoardCall(__func__, h, Fmt("%u, %lld, %d", h, static_cast<long long>(bytePos), paused), [&](Board& b) {
        if (b.files.empty())
            return Fail(kErrNoFile);
        // The position is looked up in the current file's index; unindexed settings fail even
        // though the file could play.
        BoardSettings* st = SettingsOf(b.files.front().hSettings);
        if (!st || !st->bIndexed)
            return Fail(kErrNoIndex);
        // Only an exact entry-point byte position is accepted; any other fails with
        // kErrNotEntryPoint.
        for (const StxEntry& e : st->index.entries)
            if (e.nBytePos == bytePos)
            {
                const int64_t now = E().clock.NowUs();
                b.nShownFrame = e.nFrame;
                // The counter restarts at the sequence start, two frames before the entry point.
                b.nCounterBase = std::max<int64_t>(e.nFrame - 2, 0);
                b.eOutput = OutputShows::Frame;
                if (paused)
                    b.eState = STRADIS_BOARD_PAUSED;
                else
                    StartPlaying(b, now);
                return 0;
            }
        return Fail(kErrNotEntryPoint);
    });
}

STRADIS_EXPORT int32_t StradisDecoder_File_Close(StradisHandle h, StradisHandle hs)
{
    return BoardCall(__func__, h, Fmt("%u, %u", h, hs), [&](Board& b) {
        BoardSettings* st = SettingsOf(hs);
        // The open mark is cleared only when the file is open on this board.
        if (st && st->nOpenOnBoard == BoardIndexOf(b))
            st->nOpenOnBoard = -1;
        // Only this file leaves the board; a file it does not hold is left alone.
        for (size_t i = 0; i < b.files.size(); ++i)
            if (b.files[i].hSettings == hs)
            {
                // As with a delete, the current file leaves with hold or black by its own setting,
                // and the waiting file becomes current and loaded.
                if (i == 0)
                    RemoveCurrentFile(b, !b.files[0].bEndInBlack, E().clock.NowUs());
                else
                    b.files.erase(b.files.begin() + static_cast<long>(i));
                break;
            }
        return 0;
    }, -1, hs);
}

STRADIS_EXPORT int32_t StradisDecoder_File_SwitchCallBack(StradisHandle h, StradisSwitchFn fn, uint32_t context)
{
    return BoardCall(__func__, h, Fmt("%u, %u", h, context), [&](Board& b) {
        // The library thread runs the callback once per file switch, with the lock released.
        b.fnSwitch = fn;
        b.nSwitchContext = context;
        return 0;
    });
}

STRADIS_EXPORT int32_t StradisDecoder_Decoder_GetInfo(StradisHandle h, StradisDecoderInfo* info)
{
    HandleGate gate(__func__, {h});
    if (!gate)
        return -1;
    Scope s;
    Board* b = BoardOf(h);
    // A bad handle or a null info pointer fails with kErrBadHandle; GetInfo writes no journal
    // line, unlike calls made through BoardCall.
    if (!b || !info)
        return Fail(kErrBadHandle);
    *info = StradisDecoderInfo{0, 0, 0, b->eState, {0, 0, 0, 0}};
    // The total is that of the current file, and stays 0 when the board is empty.
    if (!b->files.empty())
        info->nFrameTotal = static_cast<int32_t>(b->files.front().nFrames);
    if (b->eState == STRADIS_BOARD_PLAYING && E().nInfoUnavailableLeft > 0)
    {
        --E().nInfoUnavailableLeft;
        // The test control makes the first polls after a play report no frame, while still
        // answering success.
        info->nFrame = info->nDisplayedFrameIndex = -1;
        return 0;
    }
    const int64_t shown = ShownFrame(*b, E().clock.NowUs());
    // nFrame counts from the counter base, while nDisplayedFrameIndex is the clip frame itself.
    info->nFrame = static_cast<int32_t>(shown - b->nCounterBase);
    if (b->eState == STRADIS_BOARD_PLAYING && E().nInfoBeyondTotalLeft > 0)
    {
        --E().nInfoBeyondTotalLeft;
        // Example: a 100-frame file reports frame 1100 for as long as this test control lasts.
        info->nFrame = info->nFrameTotal + 1000;
    }
    info->nDisplayedFrameIndex = static_cast<int32_t>(shown);
    return 0;
}

STRADIS_EXPORT int32_t StradisDecoder_Decoder_GetFrame(StradisHandle h)
{
    HandleGate gate(__func__, {h});
    // A refused gate or a bad handle answers 0, the same value as frame 0 of the counter.
    if (!gate)
        return 0;
    Scope s;
    Board* b = BoardOf(h);
    if (!b)
        return 0;
    return static_cast<int32_t>(ShownFrame(*b, E().clock.NowUs()) - b->nCounterBase);
}

// ---- test controls -------------------------------------------------------------

STRADIS_EXPORT void StradisTest_Reset(int32_t boards)
{
    Scope s;
    // nNextHandle is not reset, so handles made after a reset never reuse old numbers.
    E().Reset(boards);
    ResetHandleGateConflicts();
}

// Calls refused by the handle gate since the last reset.
STRADIS_EXPORT int32_t StradisTest_HandleConflicts() { return HandleGateConflicts(); }

// StradisDecoderSettings_Delete calls refused since the last reset because
// their settings' file was still open on a board.
STRADIS_EXPORT int32_t StradisTest_OpenFileDeletes()
{
    Scope s;
    return E().nOpenFileDeletes;
}

// 1: an index build runs to its end whatever the progress callback answers.
STRADIS_EXPORT void StradisTest_SetIndexIgnoresStop(int32_t on)
{
    Scope s;
    E().bIndexIgnoresStop = on != 0;
}

// 1: the switch callbacks wait, as from a library that reports late; 0: the waiting ones run.
STRADIS_EXPORT void StradisTest_HoldSwitchReports(int32_t on)
{
    {
        Scope s;
        E().bHoldSwitchReports = on != 0;
    }
    // The thread is woken after the lock is released, so held reports run at once on release.
    E().WakeThread();
}

STRADIS_EXPORT void StradisTest_SetManualClock(int32_t on)
{
    Scope s;
    // The manual clock starts at the current reading, so switching it on makes no jump; from then
    // on only AdvanceClockMs and clock jumps move time.
    E().clock.SetManual(on != 0, E().clock.NowUs());
}

STRADIS_EXPORT void StradisTest_AdvanceClockMs(int64_t ms)
{
    {
        Scope s;
        // The boards move on at once, and the wake afterwards lets the thread deliver any switches
        // this caused.
        E().clock.AdvanceUs(ms * 1000);
        E().AdvanceAll();
    }
    E().WakeThread();
}

STRADIS_EXPORT void StradisTest_AddFault(const char* function, int32_t command, int32_t call, int32_t error)
{
    Scope s;
    // The rule's call count starts at zero, so call N counts from this moment.
    FaultRule f;
    f.strFunction = function ? function : "";
    f.nCommand = command;
    f.nCall = call;
    f.nError = error;
    E().faults.push_back(f);
}

STRADIS_EXPORT void StradisTest_SetStaleDoneMs(int32_t ms)
{
    Scope s;
    E().nStaleDoneMs = ms;
}

// GetInfo answers a frame beyond the file's total for the next `polls` polls while playing.
STRADIS_EXPORT void StradisTest_SetInfoBeyondTotalPolls(int32_t polls)
{
    Scope s;
    E().nInfoBeyondTotalLeft = polls;
}

// The audio configuration's full-scale output levels at the minimum and maximum settings.
STRADIS_EXPORT void StradisTest_SetAudioFullScale(double atMinimum, double atMaximum)
{
    Scope s;
    E().dFullScaleAtMinimum = atMinimum;
    E().dFullScaleAtMaximum = atMaximum;
}

// An index build takes this many ms more per percent (a slower disk).
STRADIS_EXPORT void StradisTest_SetIndexMsPerPercent(int32_t ms)
{
    Scope s;
    E().nIndexMsPerPercent = ms;
}

// The Nth file queued from now on never moves on from its first frame (0: none).
STRADIS_EXPORT void StradisTest_SetStallQueued(int32_t n)
{
    Scope s;
    E().nStallQueued = n;
    // The count restarts, so n counts queues from this call on.
    E().nQueuedSeen = 0;
}

STRADIS_EXPORT void StradisTest_SetInfoUnavailablePolls(int32_t polls)
{
    Scope s;
    // Takes effect from the next FILE_PLAY, which copies it into the remaining count.
    E().nInfoUnavailablePolls = polls;
}

STRADIS_EXPORT void StradisTest_SetBoardType(int32_t board, int32_t type)
{
    Scope s;
    if (board >= 0 && board < static_cast<int32_t>(E().boards.size()))
        E().boards[static_cast<size_t>(board)].nType = type;
}

// The journal as text, one call a line; returns the length it needs.
STRADIS_EXPORT int32_t StradisTest_Journal(char* buffer, int32_t size)
{
    Scope s;
    std::string text;
    for (const std::string& line : E().journal)
        text += line + "\n";
    if (buffer && size > 0)
    {
        // Example: with 10 characters of text and size 5, 4 characters and a terminator are
        // copied, and the call returns 11.
        const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
        std::memcpy(buffer, text.data(), n);
        buffer[n] = 0;
    }
    return static_cast<int32_t>(text.size() + 1);
}

STRADIS_EXPORT int32_t StradisTest_BoardState(int32_t board)
{
    Scope s;
    // -1 means there is no such board.
    return (board >= 0 && board < static_cast<int32_t>(E().boards.size())) ? E().boards[static_cast<size_t>(board)].eState
                                                                          : -1;
}

// The clip frame on the board's output, -1 when it shows black.
STRADIS_EXPORT int64_t StradisTest_ShownFrame(int32_t board)
{
    Scope s;
    if (board < 0 || board >= static_cast<int32_t>(E().boards.size()))
        return -1;
    const Board& b = E().boards[static_cast<size_t>(board)];
    // While the output is black, -1 is answered even if a file is loaded.
    return b.eOutput == OutputShows::Black ? -1 : ShownFrame(b, E().clock.NowUs());
}

STRADIS_EXPORT int32_t StradisTest_QueuedFiles(int32_t board)
{
    Scope s;
    return (board >= 0 && board < static_cast<int32_t>(E().boards.size()))
               ? static_cast<int32_t>(E().boards[static_cast<size_t>(board)].files.size())
               : -1;
}
