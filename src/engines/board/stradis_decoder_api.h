// The C interface of the decoder-board library ("libstradisdecoder.so") as
// this program calls it: handle types, the decoder information record, the
// callback shapes and the constants. 0 means success unless said otherwise.
// The library binding (stradis_library.h) resolves these names at run time;
// the emulated board in standins/board exports them.
#pragma once

#include <cstdint>

extern "C"
{
    // Board and decoder-settings handles; 0 is none.
    using StradisHandle = uint32_t;

    // Filled by StradisDecoder_Decoder_GetInfo. -1 in nFrame or
    // nDisplayedFrameIndex: not available for now.
    struct StradisDecoderInfo
    {
        int32_t nFrameTotal;          // frames of the file on the board
        int32_t nFrame;               // frames shown since the frame counter restarted
        int32_t nDisplayedFrameIndex; // frame of the file on the output now
        int32_t nState;               // the board's state (StradisBoardState)
        int32_t nReserved[4];
    };

    // Index building progress: the completed percentage; a non-zero answer stops the build.
    using StradisIndexProgressFn = int (*)(int32_t nPercent, void* pContext);
    // Runs on a library thread when the board passes to its next queued file.
    using StradisSwitchFn = void (*)(uint32_t nContext, uint32_t nFrom, uint32_t nTo);
}

enum StradisFileCommand
{
    FILE_STOP = 0,            // parameter 1: output black, 2: hold the last frame
    FILE_CUE_FIRST_FRAME = 2,
    FILE_PLAY = 3,
    FILE_PAUSE = 4,
    FILE_NEXT_FRAME = 5       // parameter: frames to step forward
};

enum StradisMonitorType
{
    MONITOR_4_3 = 0,
    MONITOR_16_9 = 1
};

enum StradisFindMode
{
    FINDMODE_PREVIOUS = -1,
    FINDMODE_NEXT = 1
};

enum StradisIndexMode
{
    STRADIS_INDEX_LOAD = 0,  // load an existing ".stx" index
    STRADIS_INDEX_BUILD = 2  // scan the stream, build the index and store it
};

enum StradisBoardState
{
    STRADIS_BOARD_IDLE = 0,
    STRADIS_BOARD_LOADED = 1,
    STRADIS_BOARD_CUED = 2,
    STRADIS_BOARD_PLAYING = 3,
    STRADIS_BOARD_PAUSED = 4,
    STRADIS_BOARD_STOPPED = 5,
    STRADIS_BOARD_DONE = 6
};

// Error codes the engine tests.
constexpr int kStradisErrorCueRefused = 57;
constexpr int kStradisErrorAlreadyPlaying = 36;

constexpr const char* kStradisLibraryFile = "libstradisdecoder.so";
