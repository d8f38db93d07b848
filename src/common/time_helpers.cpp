/*
 * Reads and writes the date, time and duration texts of settings and clip metadata: dates as
 * month/day/year, times of day as fields split by a chosen separator, and durations as seconds,
 * clock text or frames. The mode argument picks which end of a range a missing field fills: 1
 * fills the latest value (12/31/2036, 23:59:59.99), any other the earliest. The date and
 * time-of-day parsers read at most the first 30 characters and fall back to these defaults rather
 * than fail, while ParseTime also reports whether every field was in range.
 */
#include "common/time_helpers.h"

#include "platform/fs/file_ops.h"
#include "platform/sys/clock.h"
#include "platform/sys/str_format.h"

int64_t GetTicks64() { return sys::Clock().Ticks(); }

int64_t TimeOfDayMs(std::time_t t)
{
    const sys::LocalTime lt = sys::ToLocalTime(t);
    // Whole seconds only, counted from local midnight, so 13:05:07 gives 47,107,000.
    return lt.nHour * INT64_C(3600000) + lt.nMinute * INT64_C(60000) + lt.nSecond * INT64_C(1000);
}

namespace
{
constexpr size_t kReadLimit = 30;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The character at a position of the first 30 characters, or NUL past them.
char At(const std::string& s, size_t i) { return i < s.size() && i < kReadLimit ? s[i] : '\0'; }

// The run of digits at pos (saturating); false when there is none.
bool ReadNumber(const std::string& s, size_t& pos, int32_t& value)
{
    if (!IsDigit(At(s, pos)))
        return false;
    int64_t v = 0;
    while (IsDigit(At(s, pos)))
    {
        // Digits past the seventh still advance pos but no longer grow the value, so it stays
        // below 10,000,000 and cannot overflow.
        if (v < 1000000)
            v = v * 10 + (At(s, pos) - '0');
        ++pos;
    }
    value = static_cast<int32_t>(v);
    return true;
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

void ParseDateRules(const std::string& s, int32_t& month, int32_t& day, int32_t& year, int mode)
{
    const bool end = mode == 1;
    size_t pos = 0;
    int32_t v = 0;
    // A missing month takes 12 in end mode and 1 otherwise; each '/' is optional, so "0704" reads
    // month 704, clamped to 12.
    month = ReadNumber(s, pos, v) ? Clamp(v, 1, 12) : (end ? 12 : 1);
    if (At(s, pos) == '/')
        ++pos;
    day = ReadNumber(s, pos, v) ? Clamp(v, 1, 31) : (end ? 31 : 1);
    if (At(s, pos) == '/')
        ++pos;
    if (ReadNumber(s, pos, v))
    {
        // Two-digit years become 20xx, then are held to 1980..2037; beyond that end mode gives
        // 2036 and start mode 2000, so "7/4/99" becomes 2000 or 2036.
        if (v < 100)
            v += 2000;
        if (v < 1980)
            v = 1980;
        if (v > 2037)
            v = end ? 2036 : 2000;
        year = v;
    }
    else
        year = end ? 2036 : 1980;
}

// Up to two digits with the blank rules of the time fields; returns the number
// of digits read.
int ReadTwoDigits(const std::string& s, size_t& pos, int32_t& value)
{
    int digits = 0;
    value = 0;
    for (int place = 0; place < 2; ++place)
    {
        char c = At(s, pos);
        // A blank uses up one of the two places only before any digit, so " 7" reads 7 while "  7"
        // reads no digits and leaves pos at the 7.
        if (c == ' ' && digits == 0)
            ++pos;
        else if (IsDigit(c))
        {
            value = value * 10 + (c - '0');
            ++digits;
            ++pos;
        }
        else
            break;
    }
    return digits;
}

void SkipAfterField(const std::string& s, size_t& pos, char what, int digits)
{
    if (At(s, pos) == what)
        ++pos;
    else if (digits == 0 && At(s, pos) == ' ')
        ++pos;
}
} // namespace

bool ParseTime(const std::string& text, int32_t* hour, int32_t* minute, int32_t* second, int32_t* hundredths,
               int mode, char separator, bool clampMinutes)
{
    const bool end = mode == 1;
    int separators = 0;
    // The separator count over the whole text decides the fields read: none reads only the hour,
    // one adds minutes, two adds seconds; a NUL separator keeps it zero.
    if (separator != '\0')
        for (char c : text)
            separators += c == separator;

    int32_t f[4] = {0, 0, 0, 0};
    int fieldsOk = 0;
    size_t pos = 0;
    bool ok = true;

    int32_t v = 0;
    int digits = ReadTwoDigits(text, pos, v);
    if (separator != '\0')
        SkipAfterField(text, pos, separator, digits);
    f[0] = digits ? v : (end ? 23 : 0);
    ok = f[0] >= 0 && f[0] <= 23;

    if (ok)
    {
        fieldsOk = 1;
        f[1] = end ? 59 : 0;
        if (separators >= 1)
        {
            digits = ReadTwoDigits(text, pos, v);
            if (separator != '\0')
                SkipAfterField(text, pos, separator, digits);
            if (digits)
                f[1] = (clampMinutes && v >= 60) ? 59 : v;
        }
        ok = f[1] >= 0 && f[1] <= 59;
    }
    if (ok)
    {
        fieldsOk = 2;
        f[2] = end ? 59 : 0;
        if (separators >= 2)
        {
            digits = ReadTwoDigits(text, pos, v);
            if (separator != '\0')
                SkipAfterField(text, pos, '.', digits);
            if (digits)
                f[2] = v;
        }
        ok = f[2] >= 0 && f[2] <= 59;
    }
    if (ok)
    {
        fieldsOk = 3;
        if (At(text, pos) == ' ')
            ++pos;
        digits = 0;
        v = 0;
        if (IsDigit(At(text, pos)))
        {
            // A lone digit is tens of hundredths, so "12:30:15.5" gives 50.
            v = (At(text, pos++) - '0') * 10;
            ++digits;
            if (IsDigit(At(text, pos)))
                v += At(text, pos++) - '0';
        }
        f[3] = digits ? v : (end ? 99 : 0);
        ok = f[3] >= 0 && f[3] <= 99;
        if (ok)
            fieldsOk = 4;
    }
    // The failing field and all after it are zeroed, so "12:75:30" without clamping yields
    // 12:00:00 and false.
    for (int i = fieldsOk; i < 4; ++i)
        f[i] = 0;
    if (hour)
        *hour = f[0];
    if (minute)
        *minute = f[1];
    if (second)
        *second = f[2];
    if (hundredths)
        *hundredths = f[3];
    return ok;
}

void ParseDateTime(const std::string& text, int32_t& month, int32_t& day, int32_t& year, int32_t& hour,
                   int32_t& minute, int32_t& second, int mode, char separator)
{
    ParseDateRules(text, month, day, year, mode);
    std::string time;
    // Without a blank from the third character on, a whole-day bound is built in the caller's
    // separator so ParseTime reads all three fields.
    if (text.find(' ', 2) != std::string::npos)
        time = text.substr(text.find(' ') + 1);
    else if (mode == 1)
        time = StrFormat("23%c59%c59", separator, separator);
    else
        time = StrFormat("00%c00%c00", separator, separator);
    ParseTime(time, &hour, &minute, &second, nullptr, mode, separator, false);
}

void RewriteDateTime(std::string& text, int32_t& month, int32_t& day, int32_t& year, int32_t& hour,
                     int32_t& minute, int32_t& second, int mode, char separator)
{
    ParseDateTime(text, month, day, year, hour, minute, second, mode, separator);
    // Normalises the text in place: "7/4/99 9:5" with mode 0 and ':' becomes "07/04/2000
    // 09:05:00".
    text = StrFormat("%02d/%02d/%04d %02d%c%02d%c%02d", month, day, year, hour, separator, minute, separator,
                     second);
}

void RewriteDate(std::string& text, int32_t& month, int32_t& day, int32_t& year, int mode)
{
    ParseDateRules(text, month, day, year, mode);
    text = StrFormat("%02d/%02d/%04d", month, day, year);
}

void ParseDate(std::string text, int32_t& month, int32_t& day, int32_t& year, int mode)
{
    ParseDateRules(text, month, day, year, mode);
}

bool FileTimeMatches(const std::string& path, std::time_t t)
{
    fsys::FileStatus status;
    if (!fsys::GetFileStatus(path, &status))
        return false;
    const std::time_t w = static_cast<std::time_t>(status.nMtime);
    // A match lies within one second of the modification time, or of it moved by an hour or half
    // an hour either way.
    static const int kShifts[] = {0, 3600, -3600, 1800, -1800};
    for (int shift : kShifts)
    {
        std::time_t centre = w + shift;
        if (t >= centre - 1 && t <= centre + 1)
            return true;
    }
    return false;
}

int64_t FrameToMs(int64_t frames, int32_t frameRateX1000)
{
    if (frameRateX1000 <= 0)
        return 0;
    // The rate is frames per second times 1000; at 25000, frame 1 gives 40 + 1 = 41 ms, and
    // MsToFrame(41) gives 42 * 25000 / 1000000 = 1 back.
    return frames * 1000000 / frameRateX1000 + 1;
}

int32_t MsToFrame(int64_t ms, int32_t frameRateX1000)
{
    return static_cast<int32_t>((ms + 1) * frameRateX1000 / 1000000);
}

std::string FormatMsAsTime(int32_t ms, bool forceHours, int decimals, bool frames, int32_t frameRateX1000)
{
    const int32_t h = ms / 3600000, m = (ms / 60000) % 60, s = (ms / 1000) % 60, f = ms % 1000;
    std::string out;
    // Frames with forced hours use two-digit hours; otherwise leading zero fields drop, so 61500
    // ms reads "1:01".
    if (frames && forceHours)
        out = StrFormat("%02d:%02d:%02d", h, m, s);
    else if (h != 0 || forceHours)
        out = StrFormat("%d:%02d:%02d", h, m, s);
    else if (m != 0)
        out = StrFormat("%d:%02d", m, s);
    else
        out = StrFormat("%d", s);
    if (f == 0 && !frames)
        return out;
    if (!frames)
    {
        if (decimals > 0)
        {
            out += ".";
            int32_t rest = f;
            int32_t place = 100;
            // Trailing zeros end the fraction early: 1500 ms with three decimals gives "1.5", and
            // zero decimals drop it.
            for (int i = 0; i < decimals && place > 0; ++i, place /= 10)
            {
                out += static_cast<char>('0' + rest / place);
                rest %= place;
                if (rest == 0)
                    break;
            }
        }
        return out;
    }
    // Rounds up to the first frame starting at or after f: at 25 fps, 500 ms gives MsToFrame 12,
    // FrameToMs(12) = 481 < 500, so ";13".
    int32_t n = MsToFrame(f, frameRateX1000);
    if (FrameToMs(n, frameRateX1000) < f)
        ++n;
    return out + StrFormat(";%02d", n);
}

std::string FormatMsAsClock(int32_t ms)
{
    // Hours wrap at 24, so 90,000,000 ms reads "01:00:00".
    return StrFormat("%02d:%02d:%02d", (ms / 3600000) % 24, (ms / 60000) % 60, (ms / 1000) % 60);
}

std::string FormatMsAsSeconds(int32_t ms)
{
    const int32_t s = ms / 1000, f = ms % 1000;
    // Trailing zeros drop: 1500 gives "1.5", 1250 "1.25", 1005 "1.005".
    if (f == 0)
        return StrFormat("%d", s);
    if (f % 100 == 0)
        return StrFormat("%d.%01d", s, f / 100);
    if (f % 10 == 0)
        return StrFormat("%d.%02d", s, f / 10);
    return StrFormat("%d.%03d", s, f);
}

uint32_t ParseSecondsText(const std::string& text)
{
    size_t pos = 0;
    uint32_t seconds = 0;
    while (pos < text.size() && IsDigit(text[pos]))
        seconds = seconds * 10 + static_cast<uint32_t>(text[pos++] - '0');
    uint32_t ms = 0;
    if (pos < text.size() && text[pos] == '.')
    {
        ++pos;
        bool stopped = false;
        // Only three fraction digits count and a non-digit ends them: "2.05" gives 2050, "2.5x"
        // 2500, "2.1234" 2123.
        for (uint32_t place = 100; place > 0; place /= 10, ++pos)
        {
            if (stopped || pos >= text.size() || !IsDigit(text[pos]))
            {
                stopped = true;
                continue;
            }
            ms += static_cast<uint32_t>(text[pos] - '0') * place;
        }
    }
    return seconds * 1000 + ms;
}

int32_t ParseClockText(std::string text)
{
    int colons = 0;
    for (char c : text)
        colons += c == ':';
    size_t pos = 0;
    auto field = [&](bool seconds) {
        int32_t v = 0;
        while (pos < text.size() && (seconds ? text[pos] != '.' : text[pos] != ':'))
            v = v * 10 + (text[pos++] - '0');
        if (!seconds && pos < text.size())
            ++pos;
        return v;
    };
    int32_t h = 0, m = 0;
    // Two or more colons read h:m:s, one reads m:s, none seconds alone; "1:02:03.5" gives
    // 3,723,500.
    if (colons >= 2)
        h = field(false);
    if (colons >= 1)
        m = field(false);
    int32_t s = field(true);
    int32_t ms = 0;
    if (pos < text.size() && text[pos] == '.')
    {
        ++pos;
        for (int32_t place = 100; place > 0 && pos < text.size(); place /= 10)
            ms += (text[pos++] - '0') * place;
    }
    return h * 3600000 + m * 60000 + s * 1000 + ms;
}
