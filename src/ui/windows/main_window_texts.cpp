/*
 * Formats the status texts the main windows show from queue entries and times, using plain strings
 * only. Each line function returns an empty string for a null entry, so a lane with nothing in it
 * blanks its text. JoinHistory also trims the deque it is given.
 */
#include "ui/windows/main_window_texts.h"

#include "common/decimal_text.h"
#include "queue/queue_entry.h"
#include "platform/sys/str_format.h"

std::string CopyLineText(const CQueue* entry)
{
    if (!entry)
        return "";
    // Whole megabytes of 1,000,000 bytes, truncated: 2,500,000 done of 7,999,999 shows as "2 of
    // 7".
    return StrFormat("%" PRId64 " of %" PRId64 " MBytes copied of file: %s",
                     entry->m_CopyJob.m_n64BytesDone.load() / 1000000,
                     entry->m_CopyJob.m_n64SourceLength.load() / 1000000, entry->m_strFilename.c_str());
}

std::string BufferingLineText(const CQueue* entry)
{
    if (!entry)
        return "";
    int64_t spent = entry->m_n64BufferTicks - entry->m_n64BufferStartTicks;
    // Ticks count milliseconds here: 2005 shows as "2.005", with %03 keeping the leading zeros.
    return StrFormat("Buffering file: %s\nSeconds Spent: %" PRId64 ".%03" PRId64, entry->m_strFilename.c_str(),
                     spent / 1000, spent % 1000);
}

int64_t RecordedLengthMs(const CQueue& entry, int64_t nowTicks)
{
    return entry.m_eQueueStatus == QST_RECORD_PAUSED ? entry.m_n64RecordedMS : nowTicks - entry.m_n64RecordStartTicks;
}

std::string RecordingLineText(const CQueue* entry, int64_t nowTicks)
{
    if (!entry)
        return "";
    int64_t len = RecordedLengthMs(*entry, nowTicks);
    return StrFormat("Recording file: %s\nLength: %02" PRId64 ":%02" PRId64 ":%02" PRId64, entry->m_strFilename.c_str(),
                     (len / 3600000) % 60, (len / 60000) % 60, (len / 1000) % 60);
}

RunningTime RunningTimeTexts(std::time_t start, std::time_t now)
{
    // A start later than now gives zero rather than a negative span.
    int64_t span = now > start ? static_cast<int64_t>(now - start) : 0;
    RunningTime t;
    // 90061 seconds gives days "1" and "Hours:  1  Minutes:  1  Seconds:  1".
    t.strDays = StrFormat("%d", static_cast<int>(span / 86400));
    t.strClock = StrFormat("Hours: %2d  Minutes: %2d  Seconds: %2d", static_cast<int>((span / 3600) % 24),
                           static_cast<int>((span / 60) % 60), static_cast<int>(span % 60));
    return t;
}

std::string JoinHistory(std::deque<std::string>& history, size_t maxLines)
{
    // Trims the caller's deque itself: with 18 lines and maxLines 16, the two oldest lines are
    // dropped for good.
    while (history.size() > maxLines)
        history.pop_front();
    std::string out;
    for (size_t i = 0; i < history.size(); ++i)
    {
        if (i)
            out += "\r\n";
        out += history[i];
    }
    return out;
}

Rgb ParseBackgroundColour(const std::string& text)
{
    Rgb c;
    if (text == "RRR,GGG,BBB")
        return c;
    std::string rest = text;
    int parts[3];
    for (int i = 0; i < 3; ++i)
    {
        int v = DecimalInt32(rest);
        // 300 becomes 255.
        parts[i] = (v >= 256 ? 255 : v) & 0xFF;
        // Without a further comma, rest is kept as it is, so the next part reads the same text
        // again: "10,20" gives 10, 20, 20.
        size_t comma = rest.find(',');
        if (comma != std::string::npos)
            rest = rest.substr(comma + 1);
    }
    c.nRed = parts[0];
    c.nGreen = parts[1];
    c.nBlue = parts[2];
    return c;
}
