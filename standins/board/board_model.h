// The emulated decoder board: decoder-settings objects (one per file), the
// boards with their file queue (current + waiting), play state, displayed
// frame counter and on-air timeline. Time comes from a real monotonic clock,
// or from a manual clock that tests advance. No video is decoded: the board
// knows each file's frame count and entry points from its index and moves
// through the frames at the file's frame rate.
#pragma once

#include "engines/board/stradis_decoder_api.h"
#include "stx_index.h"

#include <atomic>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct BoardSettings
{
    int32_t nStandard = -1;
    bool bEndInBlack = true;
    bool bSearchForAllStreams = false;
    bool bVideoLevelsEnabled = false;
    double adVideoLevels[5] = {1, 0, 1, 1, 0};
    // Set by File_Open.
    std::string strPath;
    int32_t nRateCode = 0;
    // The board (index) the file is open on: set by File_Open, cleared by
    // File_Close and by the board's last StradisDecoder_Delete; -1 none.
    int nOpenOnBoard = -1;
    // Set by Index_Init (bIndexed), or by a scan when the file is queued without one.
    bool bIndexed = false;
    StxIndex index;
};

struct QueuedFile
{
    StradisHandle hSettings = 0;
    std::string strName; // file name shown on the timeline
    int64_t nFrames = 0;
    int32_t nFpsX1000 = 29970;
    bool bEndInBlack = true;
    // Fault: the board never moves on from the frame it starts this file at.
    bool bStalls = false;
};

enum class OutputShows
{
    Black,
    Hold,
    Frame
};

struct Board
{
    int32_t nType = 1;
    int nHandles = 0;
    int32_t nDefaultStandard = -1;
    int32_t nMonitorType = 0;
    bool bGenLock = false;
    int32_t nGenLockOffsetNs = 0;
    double dChromaPhase = 0;
    double dVolume = 1.0, dBalance = 0.0;
    std::deque<QueuedFile> files; // front: the current file; at most one waiting
    StradisBoardState eState = STRADIS_BOARD_IDLE;
    OutputShows eOutput = OutputShows::Black;
    int64_t nShownFrame = 0;   // clip frame on the output when not playing
    int64_t nPlayStartUs = 0;  // when playing: the time frame nPlayStartFrame was shown
    int64_t nPlayStartFrame = 0;
    int64_t nCounterBase = 0;  // clip frame at which the frame counter restarted
    int64_t nLastStopUs = -1;
    StradisSwitchFn fnSwitch = nullptr;
    uint32_t nSwitchContext = 0;
    int nPendingSwitches = 0;
    // Timeline: next clip frame of the current file to record.
    FILE* pTimeline = nullptr;
    int64_t nTimelineIndex = 0;
    int64_t nTimelineNextFrame = 0;
};

// The monotonic clock of the emulation, in microseconds.
class BoardClock
{
public:
    int64_t NowUs() const;
    void SetManual(bool bManual, int64_t nStartUs);
    // Moves the clock on: the manual one, or the real one by an offset (a jump in time).
    void AdvanceUs(int64_t nUs)
    {
        if (m_bManual)
            m_nManualUs += nUs;
        else
            m_nOffsetUs += nUs;
    }

private:
    std::atomic<bool> m_bManual{false};
    std::atomic<int64_t> m_nManualUs{0};
    std::atomic<int64_t> m_nOffsetUs{0};
};

// Moves a board's play on to time nowUs: frames pass, files switch at their
// frame boundary with no frame lost, the last file ends in black or holds.
void AdvanceBoard(Board& board, int64_t nowUs);
// The clip frame on the output now (after AdvanceBoard).
int64_t ShownFrame(const Board& board, int64_t nowUs);
// Starts playing the current file from its shown frame at nowUs.
void StartPlaying(Board& board, int64_t nowUs);
// Takes the current file off the board; the waiting one becomes current, loaded.
void RemoveCurrentFile(Board& board, bool bHoldLastFrame, int64_t nowUs);
// Timeline marker line ("BLACK", "HOLD") at nowUs.
void RecordOutputMarker(Board& board, int64_t nowUs);
void OpenTimeline(Board& board, int nBoardIndex);
