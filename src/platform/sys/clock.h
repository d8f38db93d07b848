// The one clock all timing goes through: monotonic 64-bit milliseconds and
// the calendar time. Tests replace it with a clock they drive themselves.
#pragma once

#include <cstdint>
#include <ctime>

namespace sys
{
// A broken-down local time (month 1-12, day 1-31).
struct LocalTime
{
    int nYear = 1970, nMonth = 1, nDay = 1, nHour = 0, nMinute = 0, nSecond = 0;
};

class IClock
{
public:
    virtual ~IClock() = default;
    // Milliseconds of the monotonic counter, extended over its 32-bit wraps.
    virtual int64_t Ticks() = 0;
    // The calendar time (seconds since the epoch).
    virtual std::time_t Now() = 0;
};

// The clock in use: the system clock unless a test set another.
IClock& Clock();
// Installs a clock (nullptr restores the system clock). The caller keeps it alive.
void SetClock(IClock* clock);

// Calendar time in the local time zone, and back.
LocalTime ToLocalTime(std::time_t t);
std::time_t FromLocalTime(const LocalTime& lt);
} // namespace sys
