// The arithmetic of the tick's play-state reports: the time left of the
// playing entry, the time-left status line, the caption of the playing line,
// and when the first sender reports a change of the seconds left.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

class CQueue;

struct TimeLeft
{
    int64_t n64Bound100ns; // where play ends, in 100 ns units
    int64_t n64LeftMs;     // (bound - current) in ms, truncated toward zero
};

// The play end is the clip's length, or earlier: its play-to point, its pause
// point, or its stop time (measured from the time of day of tickTime).
TimeLeft ComputeTimeLeft(const CQueue& entry, std::time_t tickTime);

// "Time Left: hh:mm:ss.mmm Current Frame: nnnnnn"
std::string TimeLeftStatusText(int64_t leftMs, int64_t currentFrame);

// The file name shortened to fit the playing line (at most 40 characters).
std::string CaptionName(const std::string& filename);
// "name\nTime Left: hh:mm:ss"
std::string CaptionText(const std::string& filename, int64_t leftMs);

// The first sender's rule for a new whole-seconds figure. Returns true when an
// R3 line goes out; updates the last-report fields whenever the figure is taken
// (sent or skipped as a jump of 2 s or more).
bool TakeTimeLeftReport(int64_t seconds, int64_t nowTicks, int64_t& lastTicks, int64_t& lastSeconds);
