/*
 * Turns operator actions into lines of the network command language, checks a chosen file name
 * before it enters a line, and converts record times between milliseconds and text. The functions
 * share no state: the line builders only format their arguments, and the default times come from
 * the time the caller passes.
 */
#include "core/local_command_lines.h"

#include "platform/sys/clock.h"
#include "platform/sys/str_format.h"

#include <cstdlib>

namespace local_commands
{
namespace
{
// 86,400,000 ms, used to wrap the record window past midnight.
constexpr int32_t kDayMs = 24 * 3600 * 1000;
// Four hours, 14,400 seconds.
constexpr std::time_t kExpiryDelaySeconds = 4 * 3600;
} // namespace

bool IsSafeCommandFilename(const std::string& name, std::string* reason)
{
    // Fills *reason only when a pointer was given and always yields false, so each check can
    // return it directly.
    auto refuse = [reason](const char* why) {
        if (reason)
            *reason = StrFormat("The file name cannot be used in a command: %s.", why);
        return false;
    };
    if (name.empty())
        return refuse("it is empty");
    // Unsigned, so bytes at 0x80 and above (UTF-8 names) are not taken for control characters.
    for (unsigned char c : name)
    {
        if (c == ';')
            return refuse("it holds a \";\"");
        if (c < 0x20 || c == 0x7f)
            return refuse("it holds a control character");
    }
    // Only a space is tested here; a tab at either end was already refused as a control character.
    if (name.front() == ' ' || name.back() == ' ')
        return refuse("it begins or ends with a blank");
    return true;
}

std::string WithMpgWhenMissing(const std::string& path, const std::function<bool(const std::string&)>& exists)
{
    // An empty path comes back unchanged without calling exists.
    if (path.empty() || exists(path))
        return path;
    const std::string withMpg = path + ".mpg";
    // "clip" missing and "clip.mpg" present gives "clip.mpg"; when neither exists, "clip" comes
    // back unchanged.
    return exists(withMpg) ? withMpg : path;
}

std::string PlayLine(int32_t nSequence, const std::string& file)
{
    // The file name goes in as it is, so it should pass IsSafeCommandFilename first.
    return StrFormat("C 0 %d 0 Queue Level=Play; Filename=%s;", nSequence, file.c_str());
}

std::string PlayFromLine(int32_t nSequence, const std::string& file, int32_t nStartMs, bool bEnd, int32_t nEndMs)
{
    std::string line =
        StrFormat("C 0 %d 0 Queue Level=Play; Filename=%s;PlayFromTime=%d;", nSequence, file.c_str(), nStartMs);
    // Without bEnd no end key is written and nEndMs is ignored.
    if (bEnd)
        line += StrFormat("PlayToTimeInMS=%d;", nEndMs);
    return line;
}

std::string CopyLine(int32_t nSequence, const std::string& file)
{
    // The line ends with the bare word "Background", with no ";" after it.
    return StrFormat("C 0 %d 0 Queue Level=Copy; Filename=%s;Background", nSequence, file.c_str());
}

std::string RecordLine(int32_t nSequence, const std::string& file, const std::string& start, const std::string& stop)
{
    return StrFormat("C 0 %d 0 Queue Level=Record; Filename=%s;StartTime=%s;StopTime=%s;", nSequence, file.c_str(),
                     start.c_str(), stop.c_str());
}

std::string StopLine(int32_t nChannel, int32_t nSequence)
{
    // Unlike the other builders, the channel field comes from the caller instead of 0.
    return StrFormat("C %d %d 0 StopAllOperations", nChannel, nSequence);
}

const char* FormatCommandName(int nCommand)
{
    // The order must follow FormatCommand, since the enum value is the index.
    static const char* const kNames[FC_COUNT] = {"Queue Copy",  "Queue Buffer",   "Queue Play",
                                                 "ClearQueue",  "ClearLastFrame", "Stop All Operations"};
    // A negative index or one at or past FC_COUNT gives "".
    return nCommand >= 0 && nCommand < FC_COUNT ? kNames[nCommand] : "";
}

// Relies on the enum order: only the first three commands carry a file.
bool FormatCommandTakesFile(int nCommand) { return nCommand >= FC_QUEUE_COPY && nCommand <= FC_QUEUE_PLAY; }

std::string FormatCommandLine(int nCommand, int32_t nSequence, const std::string& file, const std::string& expires,
                              const std::string& notBefore, bool bKeepLastFrame)
{
    const char* f = file.c_str();
    const char* e = expires.c_str();
    const char* n = notBefore.c_str();
    switch (nCommand)
    {
    case FC_QUEUE_COPY:
        // Channel 999 and the last field 9999 are fixed for every Format Command line.
        return StrFormat("C 999 %d 9999 Queue Level=Copy; Filename=%s; Expires=%s; NotBefore=%s;", nSequence, f, e, n);
    case FC_QUEUE_BUFFER:
        return StrFormat("C 999 %d 9999 Queue Level=Buffer; Filename=%s; Expires=%s; NotBefore=%s;", nSequence, f, e,
                         n);
    case FC_QUEUE_PLAY:
        return StrFormat("C 999 %d 9999 Queue Level=Play; Filename=%s; Expires=%s; NotBefore=%s; %s;", nSequence, f, e,
                         n, bKeepLastFrame ? "KeepLastFrameAfterPlayCompletes" : "");
    case FC_CLEAR_QUEUE:
        return StrFormat("C 999 %d 9999 ClearQueue", nSequence);
    case FC_CLEAR_LAST_FRAME:
        return StrFormat("C 999 %d 9999 ClearLastFrame", nSequence);
    case FC_STOP_ALL:
        return StrFormat("C 999 %d 9999 StopAllOperations", nSequence);
    default:
        return "";
    }
}

std::string NotBeforeText(std::time_t now)
{
    const sys::LocalTime t = sys::ToLocalTime(now);
    return StrFormat("%02d:%02d:%02d", t.nHour, t.nMinute, t.nSecond);
}

std::string ExpiresText(std::time_t now)
{
    const sys::LocalTime today = sys::ToLocalTime(now);
    const sys::LocalTime t = sys::ToLocalTime(now + kExpiryDelaySeconds);
    // From 10:00:00 the expiry is "14:00:00"; from 21:30:00 it falls on the next day and gets its
    // date, "MM/DD/YYYY 01:30:00".
    if (t.nYear == today.nYear && t.nMonth == today.nMonth && t.nDay == today.nDay)
        return StrFormat("%02d:%02d:%02d", t.nHour, t.nMinute, t.nSecond);
    return StrFormat("%02d/%02d/%04d %02d:%02d:%02d", t.nMonth, t.nDay, t.nYear, t.nHour, t.nMinute, t.nSecond);
}

std::string FormatRecordTime(int32_t ms, bool bShowHours, int decimals)
{
    // ms 3,725,450 gives hours 1, minutes 62 % 60 = 2, seconds 3725 % 60 = 5 and r 450; with
    // decimals 2 the text is "01:02:05.45".
    const int32_t hours = ms / 3600000, minutes = (ms / 60000) % 60, seconds = (ms / 1000) % 60, r = ms % 1000;
    std::string fraction;
    // Decimals of zero or less add no fraction; more than three are shown as milliseconds.
    if (decimals == 1)
        fraction = StrFormat(".%01d", r / 100);
    else if (decimals == 2)
        fraction = StrFormat(".%02d", r / 10);
    else if (decimals >= 3)
        fraction = StrFormat(".%03d", r);
    if (hours != 0 || bShowHours)
        return StrFormat("%02d:%02d:%02d%s", hours, minutes, seconds, fraction.c_str());
    if (minutes != 0)
        return StrFormat("%02d:%02d%s", minutes, seconds, fraction.c_str());
    return StrFormat("%02d%s", seconds, fraction.c_str());
}

int32_t ParseRecordTime(const std::string& text)
{
    const size_t first = text.find(':');
    // The second ":" is searched for only behind the first.
    const size_t second = first == std::string::npos ? std::string::npos : text.find(':', first + 1);
    size_t dot = text.find('.');
    // Without a ".", the last field runs to the end of the text.
    if (dot == std::string::npos)
        dot = text.size();
    auto number = [&](size_t from, size_t to) -> int32_t {
        // An empty field counts as 0, as does one atoi cannot read.
        if (from >= to || from >= text.size())
            return 0;
        return std::atoi(text.substr(from, to - from).c_str());
    };
    int32_t hours = 0, minutes = 0, seconds = 0;
    if (second != std::string::npos)
    {
        hours = number(0, first);
        minutes = number(first + 1, second);
        seconds = number(second + 1, dot);
    }
    else if (first != std::string::npos)
    {
        minutes = number(0, first);
        seconds = number(first + 1, dot);
    }
    else
        seconds = number(0, dot);
    int32_t fraction = 0;
    if (dot < text.size())
    {
        const std::string digits = text.substr(dot + 1);
        const int32_t value = std::atoi(digits.c_str());
        // ".5" gives 500, ".45" gives 450, ".4567" gives 0.
        if (digits.size() == 1)
            fraction = value * 100;
        else if (digits.size() == 2)
            fraction = value * 10;
        else if (digits.size() == 3)
            fraction = value;
    }
    // "1:02:05.45" gives 3,600,000 + 120,000 + 5,000 + 450 = 3,725,450.
    return hours * 3600000 + minutes * 60000 + seconds * 1000 + fraction;
}

void DefaultRecordWindow(int64_t n64MsSinceMidnight, int32_t* pnStartMs, int32_t* pnStopMs)
{
    // The time is first cut to whole seconds: 86,395,500 gives 86,395,000 + 10,000 = 86,405,000,
    // wrapped to 5,000, so the stop is 15,000.
    const int64_t start = (n64MsSinceMidnight / 1000 * 1000 + 10000) % kDayMs;
    *pnStartMs = static_cast<int32_t>(start);
    *pnStopMs = static_cast<int32_t>((start + 10000) % kDayMs);
}
} // namespace local_commands
