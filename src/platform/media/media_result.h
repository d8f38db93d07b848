// Result codes of the media-graph layer. Success codes are zero or positive,
// failures negative, so SUCCEEDED/FAILED tests work as callers expect.
#pragma once

#include <cstdint>

namespace media
{
using HResult = int32_t;

constexpr HResult S_OK = 0;
constexpr HResult S_FALSE = 1;                    // done, but a change is still under way
constexpr HResult VFW_S_STATE_INTERMEDIATE = 2;   // state change not yet complete
constexpr HResult E_FAIL = -1;
constexpr HResult E_ABORT = -2;                   // a wait ran into its time-out
constexpr HResult E_POINTER = -3;
constexpr HResult E_INVALIDARG = -4;
constexpr HResult E_NOINTERFACE = -5;
constexpr HResult E_OUTOFMEMORY = -6;
constexpr HResult VFW_E_WRONG_STATE = -7;         // the graph is not in a state for this call
constexpr HResult VFW_E_ALREADY_CONNECTED = -8;
constexpr HResult VFW_E_NOT_CONNECTED = -9;
constexpr HResult VFW_E_UNSUPPORTED_STREAM = -10;
constexpr HResult VFW_E_CANNOT_CONNECT = -11;

// A system error number as a failure result.
inline HResult HResultFromErrno(int err) { return static_cast<HResult>(0x80070000u | (static_cast<uint32_t>(err) & 0xFFFFu)); }

inline bool SUCCEEDED(HResult hr) { return hr >= 0; }
inline bool FAILED(HResult hr) { return hr < 0; }

// Event codes delivered by waiting for completion.
constexpr long EC_COMPLETE = 1;   // every stream reached its end
constexpr long EC_USERABORT = 2;  // the user closed the video window
constexpr long EC_ERRORABORT = 3; // the pipeline failed (decode error, stuck state change)

// Seeking flags.
constexpr uint32_t AM_SEEKING_NoPositioning = 0x0;
constexpr uint32_t AM_SEEKING_AbsolutePositioning = 0x1;
constexpr uint32_t AM_SEEKING_ReturnTime = 0x8;

// Filter states.
enum class FilterState
{
    Stopped = 0,
    Paused = 1,
    Running = 2,
};

// 100-nanosecond units per second.
constexpr int64_t kUnitsPerSecond = 10000000;
} // namespace media
