/*
 * Computes the play position from time alone. A playing board stores when play started and at
 * which frame, and the current frame is derived from the clock and the file's rate each time it is
 * asked for. AdvanceBoard turns that position into timeline lines, file switches and the end of
 * the last file. An open timeline file gets one line per frame shown and one per black or hold
 * marker.
 */
#include "board_model.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdlib>
#include <cstring>

namespace
{
int64_t FrameTimeUs(const Board& board, const QueuedFile& file, int64_t frame)
{
    // At 25000 (25 fps) each frame lasts 40000 us, so frame 5 after a start at frame 0 is shown
    // 200000 us after nPlayStartUs.
    return board.nPlayStartUs + (frame - board.nPlayStartFrame) * 1000000000LL / file.nFpsX1000;
}

// The clip frame the current file has reached at nowUs while playing (not clamped).
int64_t PlayFrame(const Board& board, const QueuedFile& file, int64_t nowUs)
{
    if (file.bStalls)
        return board.nPlayStartFrame;
    // Division truncates: at 25 fps, 100000 us after the start gives frame 2, and frame 3 arrives
    // at 120000 us.
    return board.nPlayStartFrame + (nowUs - board.nPlayStartUs) * file.nFpsX1000 / 1000000000LL;
}

// Hashes the text byte by byte (xor, then multiply), so each file-and-frame text gets its own
// checksum on the timeline.
uint64_t Fnv1a(const std::string& text)
{
    uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : text)
        h = (h ^ c) * 1099511628211ULL;
    return h;
}

void WriteTimelineLine(Board& board, int64_t timeUs, const std::string& what)
{
    if (!board.pTimeline)
        return;
    // Black markers carry checksum 0; hold markers and frame lines carry the hash of their text.
    const uint64_t checksum = (what == "BLACK") ? 0 : Fnv1a(what);
    // Line fields are: the running index, the checksum as 16 hex digits, the time in tenths of a
    // microsecond, the time in microseconds, and the text.
    std::fprintf(board.pTimeline, "%" PRId64 " %016" PRIx64 " %" PRId64 " %" PRId64 " %s\n", board.nTimelineIndex++,
                 checksum, timeUs * 10, timeUs, what.c_str());
    std::fflush(board.pTimeline);
}

// Records every frame of the current file shown up to and including `upTo`.
void RecordFrames(Board& board, int64_t upTo)
{
    const QueuedFile& file = board.files.front();
    // Starts at the first frame not yet written, so repeated advances write each frame once.
    for (int64_t k = board.nTimelineNextFrame; k <= upTo; ++k)
        WriteTimelineLine(board, FrameTimeUs(board, file, k), file.strName + ":" + std::to_string(k));
    if (upTo + 1 > board.nTimelineNextFrame)
        board.nTimelineNextFrame = upTo + 1;
}
} // namespace

int64_t BoardClock::NowUs() const
{
    // The manual clock ignores real time until AdvanceUs moves it.
    if (m_bManual)
        return m_nManualUs;
    return m_nOffsetUs + std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void BoardClock::SetManual(bool bManual, int64_t nStartUs)
{
    // The time is stored before the flag, so a reader that sees manual on reads the new time.
    m_nManualUs = nStartUs;
    m_bManual = bManual;
}

void OpenTimeline(Board& board, int nBoardIndex)
{
    const char* folder = std::getenv("CARDOVELLINE_VIRTUAL_OUTPUT");
    // An unset or empty variable, or "1", writes no timeline; a board opens its file only once.
    if (board.pTimeline || !folder || !*folder || std::strcmp(folder, "1") == 0)
        return;
    // Boards are numbered from 1 in the name: board index 0 writes "Stradis Board 1.frames".
    const std::string path = std::string(folder) + "/Stradis Board " + std::to_string(nBoardIndex + 1) + ".frames";
    board.pTimeline = std::fopen(path.c_str(), "ae");
}

void RecordOutputMarker(Board& board, int64_t nowUs)
{
    WriteTimelineLine(board, nowUs, board.eOutput == OutputShows::Hold ? "HOLD" : "BLACK");
}

void AdvanceBoard(Board& board, int64_t nowUs)
{
    while (board.eState == STRADIS_BOARD_PLAYING && !board.files.empty())
    {
        const QueuedFile& file = board.files.front();
        const int64_t frame = PlayFrame(board, file, nowUs);
        // Frames are recorded up to the file's last frame at most, even when time has passed its
        // end.
        RecordFrames(board, std::min(frame, file.nFrames - 1));
        if (frame < file.nFrames)
            return;
        // Example: 3 frames at 25 fps started at 0 us. At 130000 us the frame is 3, so the file
        // ended at 120000 us, which is the moment the next file starts.
        const int64_t endUs = FrameTimeUs(board, file, file.nFrames);
        if (board.files.size() > 1)
        {
            // The waiting file takes over at the frame boundary; the counter restarts.
            board.files.pop_front();
            board.nPlayStartUs = endUs;
            board.nPlayStartFrame = 0;
            board.nCounterBase = 0;
            board.nTimelineNextFrame = 0;
            ++board.nPendingSwitches;
            continue;
        }
        board.eState = STRADIS_BOARD_DONE;
        // The last frame stays as the shown frame, and the output holds it or goes black according
        // to the file's own setting.
        board.nShownFrame = file.nFrames - 1;
        board.eOutput = file.bEndInBlack ? OutputShows::Black : OutputShows::Hold;
        RecordOutputMarker(board, endUs);
    }
}

int64_t ShownFrame(const Board& board, int64_t nowUs)
{
    if (board.eState != STRADIS_BOARD_PLAYING || board.files.empty())
        return board.nShownFrame;
    const QueuedFile& file = board.files.front();
    // While playing, the frame is clamped to the file's last frame until AdvanceBoard ends the
    // file.
    return std::min(PlayFrame(board, file, nowUs), file.nFrames - 1);
}

void StartPlaying(Board& board, int64_t nowUs)
{
    board.nPlayStartUs = nowUs;
    // Play resumes from the shown frame, so after a pause or a step the count continues from
    // there.
    board.nPlayStartFrame = board.nShownFrame;
    board.nTimelineNextFrame = board.nShownFrame;
    board.eState = STRADIS_BOARD_PLAYING;
    board.eOutput = OutputShows::Frame;
}

void RemoveCurrentFile(Board& board, bool bHoldLastFrame, int64_t nowUs)
{
    if (board.files.empty())
        return;
    board.files.pop_front();
    // A marker is written only when a frame was on the output; a board that is already black or
    // holding writes none.
    const bool wasShowing = board.eOutput == OutputShows::Frame;
    board.eOutput = bHoldLastFrame ? OutputShows::Hold : OutputShows::Black;
    if (wasShowing)
        RecordOutputMarker(board, nowUs);
    board.nShownFrame = 0;
    board.nCounterBase = 0;
    board.eState = board.files.empty() ? STRADIS_BOARD_IDLE : STRADIS_BOARD_LOADED;
}
