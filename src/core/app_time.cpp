// Frame conversions of the application object.
#include "core/cardovelline_app.h"

#include "common/time_helpers.h"

// A FrameToMs result of 14 gives 0, and 15 gives 15.
int64_t CCardovellineApp::FramesToMS(int64_t frames, int32_t frameRateX1000)
{
    int64_t ms = FrameToMs(frames, frameRateX1000);
    return ms < 15 ? 0 : ms;
}

int32_t CCardovellineApp::MSToFrames(int64_t ms, int32_t frameRateX1000) { return MsToFrame(ms, frameRateX1000); }
