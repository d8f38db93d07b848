/*
 * Supplies the process clock: an IClock pointer that can be swapped, falling back to a system
 * clock whose Ticks() read a CTickExtender fed by a 32-bit monotonic millisecond count, plus
 * conversions to and from local time.
 */
#include "platform/sys/clock.h"

#include "platform/sys/tick_extender.h"

#include <atomic>
#include <time.h>

namespace sys
{
namespace
{
uint32_t MonotonicMs32()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Seconds and nanoseconds become whole milliseconds; for example 5 s and 250000000 ns give
    // 5250.
    uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    // Only the low 32 bits are kept, so this count wraps about every 49.7 days.
    return static_cast<uint32_t>(ms);
}

class CSystemClock : public IClock
{
public:
    int64_t Ticks() override { return m_extender.Read(); }
    std::time_t Now() override { return std::time(nullptr); }

private:
    CTickExtender m_extender{MonotonicMs32};
};

CSystemClock& SystemClock()
{
    static CSystemClock clock;
    return clock;
}

std::atomic<IClock*> g_pClock{nullptr};
} // namespace

IClock& Clock()
{
    IClock* c = g_pClock.load(std::memory_order_acquire);
    return c ? *c : SystemClock();
}

// The caller keeps the clock alive while it is set; null restores the system clock.
void SetClock(IClock* clock) { g_pClock.store(clock, std::memory_order_release); }

LocalTime ToLocalTime(std::time_t t)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    LocalTime lt;
    lt.nYear = tm.tm_year + 1900;
    lt.nMonth = tm.tm_mon + 1;
    lt.nDay = tm.tm_mday;
    lt.nHour = tm.tm_hour;
    lt.nMinute = tm.tm_min;
    lt.nSecond = tm.tm_sec;
    return lt;
}

std::time_t FromLocalTime(const LocalTime& lt)
{
    std::tm tm{};
    tm.tm_year = lt.nYear - 1900;
    tm.tm_mon = lt.nMonth - 1;
    tm.tm_mday = lt.nDay;
    tm.tm_hour = lt.nHour;
    tm.tm_min = lt.nMinute;
    tm.tm_sec = lt.nSecond;
    // A value of -1 lets mktime decide whether daylight saving applies.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}
} // namespace sys
