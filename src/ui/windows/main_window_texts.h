// The texts the main windows show, computed from the application object
// (plain strings, no Qt): copy, buffering and recording lines, running time,
// history, and the compact window's background colour setting.
#pragma once

#include <cstdint>
#include <ctime>
#include <deque>
#include <string>

class CQueue;

// "%I64d of %I64d MBytes copied of file: %s", or "" without an entry.
std::string CopyLineText(const CQueue* entry);
// "Buffering file: %s\nSeconds Spent: s.mmm", or "" without an entry.
std::string BufferingLineText(const CQueue* entry);
// Recorded length in ms: the stored length when paused, else ticks since its start.
int64_t RecordedLengthMs(const CQueue& entry, int64_t nowTicks);
// "Recording file: %s\nLength: hh:mm:ss", or "" without an entry.
std::string RecordingLineText(const CQueue* entry, int64_t nowTicks);

struct RunningTime
{
    std::string strDays;  // "%d"
    std::string strClock; // "Hours: %2d  Minutes: %2d  Seconds: %2d"
};
RunningTime RunningTimeTexts(std::time_t start, std::time_t now);

// Trims the history to its newest maxLines lines and joins them with "\r\n".
std::string JoinHistory(std::deque<std::string>& history, size_t maxLines);

struct Rgb
{
    int nRed = 0, nGreen = 0, nBlue = 0;
    bool operator==(const Rgb& o) const { return nRed == o.nRed && nGreen == o.nGreen && nBlue == o.nBlue; }
};
// The [Compact Dialog] "Backgroung Color" value: "RRR,GGG,BBB" (the default)
// is black; otherwise three decimal numbers separated by commas, 256 or more
// counting as 255; a missing part repeats the last text read.
Rgb ParseBackgroundColour(const std::string& text);
