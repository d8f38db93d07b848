/*
 * Formats a time as local "MM/DD/YYYY hh:mm:ss" text for status lines.
 */
#include "core/status_date_time.h"

#include "platform/sys/clock.h"
#include "platform/sys/str_format.h"

std::string StatusDateTimeText(std::time_t t)
{
    const sys::LocalTime lt = sys::ToLocalTime(t);
    return StrFormat("%02d/%02d/%04d %02d:%02d:%02d", lt.nMonth, lt.nDay, lt.nYear, lt.nHour, lt.nMinute, lt.nSecond);
}
