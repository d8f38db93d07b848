// Time arithmetic of the server: the 64-bit tick count, the date and time
// texts of requests and media metadata, milliseconds <-> frames at a rate
// given as frames per second x 1000 (29970 for 29.97 fps), the text forms of
// millisecond counts and a tolerant comparison of a file's time.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// Milliseconds of the monotonic clock, 64 bits (see platform/sys/clock.h).
int64_t GetTicks64();
// Milliseconds since local midnight of a calendar time, in whole seconds.
int64_t TimeOfDayMs(std::time_t t);

// Date rules: month/day/year, each clamped; missing fields take the start
// (mode 0) or end (mode 1) defaults. Time after the first blank, separated by
// `separator`; missing time is 00:00:00 (start) or 23:59:59 (end).
void ParseDateTime(const std::string& text, int32_t& month, int32_t& day, int32_t& year, int32_t& hour,
                   int32_t& minute, int32_t& second, int mode, char separator);
// [hh[:mm[:ss]]][.hh]; true when every field was in range. Out-arguments may be
// null. On failure the fields read before the failing one are stored and the
// rest are 0.
bool ParseTime(const std::string& text, int32_t* hour, int32_t* minute, int32_t* second, int32_t* hundredths,
               int mode, char separator, bool clampMinutes);
// Parses as ParseDateTime, then rewrites the text as "MM/DD/YYYY hh:mm:ss".
void RewriteDateTime(std::string& text, int32_t& month, int32_t& day, int32_t& year, int32_t& hour,
                     int32_t& minute, int32_t& second, int mode, char separator);
// The date rules alone; RewriteDate rewrites the text as "MM/DD/YYYY".
void RewriteDate(std::string& text, int32_t& month, int32_t& day, int32_t& year, int mode);
void ParseDate(std::string text, int32_t& month, int32_t& day, int32_t& year, int mode);

// True when the file's last-write time equals t within 1 s, also shifted by
// one hour or by 30 minutes either way. The path may be a Windows-style name.
bool FileTimeMatches(const std::string& path, std::time_t t);

std::string FormatMsAsTime(int32_t ms, bool forceHours, int decimals, bool frames, int32_t frameRateX1000);
// frames x 1000000 / rate + 1; a rate of 0 or less gives 0.
int64_t FrameToMs(int64_t frames, int32_t frameRateX1000);
// (ms + 1) x rate / 1000000, low 32 bits.
int32_t MsToFrame(int64_t ms, int32_t frameRateX1000);

std::string FormatMsAsClock(int32_t ms);
std::string FormatMsAsSeconds(int32_t ms);
uint32_t ParseSecondsText(const std::string& text);
int32_t ParseClockText(std::string text);
