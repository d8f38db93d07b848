/*
 * Pure helpers for the tick's play reports, holding no state: ComputeTimeLeft yields the play end
 * and ms left, the two text builders format those ms, and TakeTimeLeftReport throttles
 * changed-seconds reports through the caller's last-report fields.
 */
#include "core/tick_play_status.h"

#include "queue/queue_entry.h"
#include "common/time_helpers.h"
#include "platform/sys/str_format.h"

#include <algorithm>

TimeLeft ComputeTimeLeft(const CQueue& entry, std::time_t tickTime)
{
    // The earliest non-zero limit wins, all in 100 ns units (ms × 10000): a 600 s length with
    // play-to 300,000 ms gives bound 3,000,000,000.
    int64_t bound = entry.m_n64LengthIn100NanoSeconds;
    if (entry.m_n64PlayToMS != 0)
        bound = std::min(bound, entry.m_n64PlayToMS * 10000);
    if (entry.m_n64PauseAtMS != 0)
        bound = std::min(bound, entry.m_n64PauseAtMS * 10000);
    if (entry.m_n64StopTimeMS != 0)
        bound = std::min(bound, (entry.m_n64StopTimeMS - TimeOfDayMs(tickTime)) * 10000);
    return {bound, (bound - entry.m_n64CurrentTimeIn100NanoSeconds) / 10000};
}

std::string TimeLeftStatusText(int64_t left, int64_t currentFrame)
{
    return StrFormat("Time Left: %02" PRId64 ":%02" PRId64 ":%02" PRId64 ".%03" PRId64 " Current Frame: %06" PRId64,
                     (left / 3600000) % 60, (left / 60000) % 60, (left / 1000) % 60, left % 1000, currentFrame);
}

std::string CaptionName(const std::string& filename)
{
    std::string name = filename;
    if (name.size() > 40)
    {
        size_t dot = name.rfind('.');
        if (dot != std::string::npos && dot > 0)
            name = name.substr(0, dot);
    }
    if (name.size() > 40)
    {
        size_t sep = name.find_last_of("/\\");
        if (sep != std::string::npos && sep > 0)
            name = name.substr(sep + 1);
    }
    // Still over 40: keep 37 characters plus "..." for 40.
    if (name.size() > 40)
        name = StrFormat("%s...", name.substr(0, 37).c_str());
    return name;
}

std::string CaptionText(const std::string& filename, int64_t left)
{
    return StrFormat("%s\nTime Left: %02" PRId64 ":%02" PRId64 ":%02" PRId64, CaptionName(filename).c_str(),
                     (left / 3600000) % 60, (left / 60000) % 60, (left / 1000) % 60);
}

bool TakeTimeLeftReport(int64_t seconds, int64_t nowTicks, int64_t& lastTicks, int64_t& lastSeconds)
{
    if (seconds == lastSeconds)
        return false;
    // From 200 s up, a new figure waits until more than 1000 ticks after the last taken one.
    if (lastSeconds >= 200 && nowTicks <= lastTicks + 1000)
        return false;
    // Only a change of exactly 1 s is sent; a jump of 2 s or more updates the fields without
    // sending.
    const bool send = seconds - lastSeconds < 2 && lastSeconds - seconds < 2;
    lastTicks = nowTicks;
    lastSeconds = seconds;
    return send;
}
