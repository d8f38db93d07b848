/*
 * Keeps the time formats as a table of code, mask and prompt, and turns times into field text and
 * back. Writers clamp each part to the digits its field holds. Readers take fixed character
 * positions through atoi, so prompt underscores or a short text read as 0 instead of failing.
 */
#include "ui/controls/time_edit_text.h"

#include "common/time_helpers.h"
#include "platform/sys/str_format.h"

#include <algorithm>
#include <cstdlib>

namespace
{
struct TimeFormat
{
    int nCode;
    TimeFormatMask mask;
};
const TimeFormat kFormats[] = {
    {5, {"00:00", "__:__"}},
    {7, {"00:00:00", "__:__:__"}},
    {8, {"00:00:00", "__:__:__"}},
    {11, {"00:00:00.00", "__:__:__.__"}},
    {12, {"00:00:00.000", "__:__:__.___"}},
    {13, {"00:00:00;00", "__:__:__;__"}},
};
// 29.97 frames per second, times 1000 so the arithmetic stays in integers.
constexpr int32_t kFrameRateX1000 = 29970;
// 99:59:59.999, that is 359999999 ms, the longest time that two hour digits can show.
constexpr int64_t kMaxFieldMs = ((99 * 60 + 59) * 60 + 59) * INT64_C(1000) + 999;

// The decimal number at the start of up to `count` characters from `pos`
// (leading blanks skipped, as the C library reads it); 0 past the text's end.
int PartAt(const std::string& text, size_t pos, size_t count)
{
    if (pos >= text.size())
        return 0;
    // atoi stops at the first non-digit, so "3_" reads as 3 and "__" as 0.
    return std::atoi(text.substr(pos, count).c_str());
}
} // namespace

const TimeFormatMask* FindTimeFormat(int formatCode)
{
    for (const TimeFormat& f : kFormats)
        if (f.nCode == formatCode)
            return &f.mask;
    return nullptr;
}

std::string FormatTimeText(int hours, int minutes, int seconds, int subSecond, int formatCode)
{
    // Clamped so that %02d never prints a sign or more than two digits; 123 hours shows as 99.
    auto two = [](int v) { return std::clamp(v, 0, 99); };
    hours = two(hours);
    minutes = two(minutes);
    seconds = two(seconds);
    switch (formatCode)
    {
    case 5: return StrFormat("%02d:%02d", hours, minutes);
    case 7:
    case 8: return StrFormat("%02d:%02d:%02d", hours, minutes, seconds);
    case 11: return StrFormat("%02d:%02d:%02d.%02d", hours, minutes, seconds, two(subSecond));
    case 12: return StrFormat("%02d:%02d:%02d.%03d", hours, minutes, seconds, std::clamp(subSecond, 0, 999));
    case 13: return StrFormat("%02d:%02d:%02d;%02d", hours, minutes, seconds, two(subSecond));
    default: return std::string();
    }
}

TimeParts SplitTimeMs(int64_t ms)
{
    ms = std::clamp<int64_t>(ms, 0, kMaxFieldMs);
    // 3723500 ms splits into 1 h, 2 min and 3 s, plus the frame of the remaining 500 ms.
    return {static_cast<int>(ms / 3600000), static_cast<int>(ms / 60000 % 60), static_cast<int>(ms / 1000 % 60),
            static_cast<int>(MsToFrame(ms % 1000, kFrameRateX1000))};
}

int TimeTextHours(const std::string& text) { return PartAt(text, 0, 2); }
int TimeTextMinutes(const std::string& text) { return PartAt(text, 3, 2); }
int TimeTextSeconds(const std::string& text) { return text.size() > 6 ? PartAt(text, 6, 2) : 0; }
int TimeTextHundredths(const std::string& text) { return text.size() > 9 ? PartAt(text, 9, 2) : 0; }
int TimeTextMilliseconds(const std::string& text) { return text.size() > 9 ? PartAt(text, 9, 3) : 0; }

int64_t TimeTextToMs(const std::string& text)
{
    int64_t sub = 0;
    if (text.size() > 9)
    {
        if (text[8] == ';')
        {
            // 100000 / 2997 is the milliseconds per frame, about 33.37; frame 15 gives 500, and
            // the added 1 makes it 501.
            sub = INT64_C(100000) * PartAt(text, 9, 2) / 2997;
            if (sub != 0)
                ++sub;
        }
        else
            sub = PartAt(text, 9, 3);
    }
    return TimeTextHours(text) * INT64_C(3600000) + TimeTextMinutes(text) * INT64_C(60000) +
           TimeTextSeconds(text) * INT64_C(1000) + sub;
}
