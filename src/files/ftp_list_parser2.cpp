/*
 * Turns one line of an FTP directory listing into an FTP_LIST_ENTRY. Parse picks the format in
 * order: EPLF by a leading '+', the UNIX family by its first character, VMS by a ';', and
 * MS-DOS/IIS by a leading digit. Dates become seconds since 1970 through Totai. A UNIX line that
 * shows a time instead of a year gets its year from GuessDate, which reads Now and the year cached
 * by CurrentYear. SetNow fixes that clock and clears the cache. A line no rule accepts returns
 * false with an empty entry.
 */
#include "files/ftp_list_parser2.h"

#include <chrono>
#include <cstring>

namespace
{
// Decimal digits from the start of a field, stopping at the first non-digit.
int64_t Number(const char* p, int length)
{
    // Once the value reaches (INT64_MAX - 9) / 10, further digits are dropped instead of
    // overflowing. For example, "12a" read with length 3 gives 12.
    int64_t value = 0;
    for (int i = 0; i < length && p[i] >= '0' && p[i] <= '9'; ++i)
        if (value < (INT64_MAX - 9) / 10)
            value = value * 10 + (p[i] - '0');
    return value;
}

constexpr int64_t kDay = 86400;

// Listed dates and times are clamped to this magnitude before any
// arithmetic, so absurd fields (years or hours of 20 digits) give a far date
// instead of overflowing; no real listing comes near it.
constexpr int64_t kMaxDateField = 1000000000;

int64_t ClampDateField(int64_t value)
{
    return value > kMaxDateField ? kMaxDateField : value < -kMaxDateField ? -kMaxDateField : value;
}

// Seconds of a listed hour and minute.
int64_t TimeOfDay(int64_t hour, int64_t minute)
{
    // For example, hour 9 and minute 9 give 32940.
    return ClampDateField(hour) * 3600 + ClampDateField(minute) * 60;
}

// Walks a listing line field by field. Every step fails (ok turns false)
// when the line ends while a field is still expected.
struct LineCursor
{
    // While ok holds, j stays below len, so reads never pass the line end. A step that would reach
    // len clears ok, and every later step then does nothing.
    const char* buf;
    int len;
    int j;
    bool ok = true;

    char At() const { return buf[j]; }
    template <typename Pred> void SkipWhile(Pred pred)
    {
        while (ok && pred(buf[j]))
            if (++j == len)
                ok = false;
    }
    void Skip(char ch)
    {
        SkipWhile([ch](char x) { return x == ch; });
    }
    // Skips to the next of the stop characters.
    void SkipUntil(const char* stops)
    {
        size_t n = std::strlen(stops);
        SkipWhile([stops, n](char x) { return std::memchr(stops, x, n) == nullptr; });
    }
    int64_t NumberUntil(const char* stops)
    {
        int from = j;
        SkipUntil(stops);
        // Only the characters before the stop are read. A line that ends first gives 0 with ok
        // false.
        return ok ? Number(buf + from, j - from) : 0;
    }
    // Steps over one character when it is ch.
    void StepOver(char ch)
    {
        if (ok && buf[j] == ch && ++j == len)
            ok = false;
    }
};
} // namespace

// Clock time 0 is 1970-01-01 00:00 UTC here, so the parsed calendar times
// need no further base.
int64_t CFtpListParser2::Totai(int64_t year, int64_t month, int64_t mday)
{
    // Counts days from 1970 to a date whose month counts from 0 (January), then converts them to
    // seconds. Years are shifted to start in March, so a leap day falls last, and whole 4-, 100-
    // and 400-year blocks are added. A count of 365, only 29 February, is placed last in its
    // 4-year block (1460), and 36524 likewise. For year 1970, month 0, day 1, the steps give 306,
    // 671, 25508, 135080, then -11017, and finally 0.
    year = ClampDateField(year);
    month = ClampDateField(month);
    mday = ClampDateField(mday);
    if (month >= 2)
        month -= 2;
    else
    {
        month += 10;
        --year;
    }
    int64_t result = (mday - 1) * 10 + 5 + 306 * month;
    result /= 10;
    if (result == 365)
    {
        year -= 3;
        result = 1460;
    }
    else
        result += 365 * (year % 4);
    year /= 4;
    result += 1461 * (year % 25);
    year /= 25;
    if (result == 36524)
    {
        year -= 3;
        result = 146096;
    }
    else
        result += 36524 * (year % 4);
    year /= 4;
    result += 146097 * (year - 5);
    result += 11017;
    return result * kDay;
}

int CFtpListParser2::Month(const char* text, int length)
{
    static const char* const names[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                          "jul", "aug", "sep", "oct", "nov", "dec"};
    // Matches each letter in either case, so "JAN", "jan" and "jAn" all give 0; other lengths give
    // -1.
    if (length != 3)
        return -1;
    for (int m = 0; m < 12; ++m)
    {
        bool same = true;
        for (int i = 0; i < 3 && same; ++i)
            same = text[i] == names[m][i] || text[i] == names[m][i] - 'a' + 'A';
        if (same)
            return m;
    }
    return -1;
}

void CFtpListParser2::SetNow(int64_t now)
{
    // A value of 0 returns to the system clock, since Now treats 0 as unset. In both cases the
    // cached year is recomputed.
    m_nFixedNow = now;
    m_bNeedCurrentYear = true;
}

int64_t CFtpListParser2::Now() const
{
    if (m_nFixedNow != 0)
        return m_nFixedNow;
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int64_t CFtpListParser2::CurrentYear()
{
    if (m_bNeedCurrentYear)
    {
        // Civil year of a day count since 1970 (March-based eras of 400 years).
        const int64_t now = Now();
        // Days are floored for negative times, then counted from a March-based year 0. For now =
        // 0, days is 719468, era is 4, doe is 135080, yoe is 369, doy is 306 and mp is 10, so
        // January lands in year 1970.
        int64_t days = now / kDay;
        if (now < 0 && now % kDay != 0)
            --days;
        days += 719468;
        int64_t era = (days >= 0 ? days : days - 146096) / 146097;
        int64_t doe = days - era * 146097;
        int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        int64_t mp = (5 * doy + 2) / 153;
        m_nCurrentYear = yoe + era * 400 + (mp >= 10 ? 1 : 0);
        m_bNeedCurrentYear = false;
    }
    return m_nCurrentYear;
}

int64_t CFtpListParser2::GuessDate(int64_t month, int64_t mday)
{
    int64_t now = Now();
    int64_t year = CurrentYear();
    // Returns midnight of the first year, from last year on, whose date is under 350 days before
    // now. A later date is also accepted, so a listed day shortly ahead of now lands in the
    // current year. If no year qualifies, the result is 0.
    for (int64_t y = year - 1; y < year + 100; ++y)
    {
        int64_t t = Totai(y, month, mday);
        if (now - t < 350 * kDay)
            return t;
    }
    return 0;
}

bool CFtpListParser2::Parse(FTP_LIST_ENTRY& entry, const char* buf, int len)
{
    // The entry is cleared first, so fields from an earlier line never carry over.
    entry = FTP_LIST_ENTRY();
    if (len < 2)
        return false;
    // A line no rule recognises leaves the entry empty.
    auto fail = [&] {
        entry = FTP_LIST_ENTRY();
        return false;
    };

    // EPLF: "+facts,facts,\tname"
    if (buf[0] == '+')
    {
        // Each fact ends at a comma, and its first character says what it holds. The name follows
        // the tab, so "+/,\tsub" is a folder named "sub". A line without a tab fails.
        int i = 1;
        for (int j = 1; j < len; ++j)
        {
            if (buf[j] == '\t')
            {
                entry.strName.assign(buf + j + 1, len - j - 1);
                return true;
            }
            if (buf[j] == ',')
            {
                switch (buf[i])
                {
                case '/':
                    entry.nTryCwd = 1;
                    break;
                case 'r':
                    entry.nTryRetr = 1;
                    break;
                case 's':
                    entry.nSizeType = FTP_LIST_ENTRY::SIZE_BINARY;
                    entry.nSize = Number(buf + i + 1, j - i - 1);
                    break;
                case 'm':
                    entry.nMtimeType = FTP_LIST_ENTRY::MTIME_LOCAL;
                    entry.nMtime = Number(buf + i + 1, j - i - 1);
                    break;
                case 'i':
                    entry.nIdType = FTP_LIST_ENTRY::ID_FULL;
                    entry.strId.assign(buf + i + 1, j - i - 1);
                    break;
                }
                i = j + 1;
            }
        }
        return fail();
    }

    // UNIX long listing and its relatives.
    switch (buf[0])
    {
    case 'b':
    case 'c':
    case 'd':
    case 'l':
    case 'p':
    case 's':
    case '-':
    {
        entry.nTryCwd = buf[0] == 'd' || buf[0] == 'l';
        entry.nTryRetr = buf[0] == '-' || buf[0] == 'l';
        // A field ends at a space whose previous character is not a space, and the state names the
        // field being ended. After the time field, the state is 8 and the loop stops.
        int state = 1;
        int i = 0;
        int64_t size = 0;
        int month = 0;
        int64_t mday = 0;
        int nameStart = -1;
        for (int j = 1; j < len && state != 8; ++j)
        {
            if (buf[j] != ' ' || buf[j - 1] == ' ')
                continue;
            const char* field = buf + i;
            int flen = j - i;
            switch (state)
            {
            case 1: // permissions
                state = 2;
                break;
            case 2: // link count; NetPresenz puts a 6-character "folder" here
                state = flen == 6 && field[0] == 'f' ? 4 : 3;
                break;
            case 3: // owner
                state = 4;
                break;
            case 4: // tentative size (the group when a size follows)
                size = Number(field, flen);
                state = 5;
                break;
            // Fields that are not a month replace the tentative size. For "owner group 1234 Jan",
            // the size read from "group" is 0 and is then replaced by 1234.
            case 5:
                month = Month(field, flen);
                if (month >= 0)
                    state = 6;
                else
                    size = Number(field, flen);
                break;
            case 6:
                mday = Number(field, flen);
                state = 7;
                break;
            case 7:
                // "h:mm" or "hh:mm" means a recent file with a guessed year and minute precision.
                // A field of 4 or more characters is read as a year with day precision. Anything
                // shorter fails.
                if ((flen == 4 && field[1] == ':') || (flen == 5 && field[2] == ':'))
                {
                    int h = field[1] == ':' ? 1 : 2;
                    int64_t hour = Number(field, h);
                    int64_t minute = Number(field + h + 1, 2);
                    entry.nMtimeType = FTP_LIST_ENTRY::MTIME_REMOTE_MINUTE;
                    entry.nMtime = GuessDate(month, mday) + TimeOfDay(hour, minute);
                }
                else if (flen >= 4)
                {
                    entry.nMtimeType = FTP_LIST_ENTRY::MTIME_REMOTE_DAY;
                    entry.nMtime = Totai(Number(field, flen), month, mday);
                }
                else
                    return fail();
                // The name starts one character after the time field, so any further spaces belong
                // to the name.
                nameStart = j + 1;
                state = 8;
                break;
            }
            i = j + 1;
            while (i < len && buf[i] == ' ')
                ++i;
        }
        if (state != 8)
            return fail();
        entry.nSizeType = FTP_LIST_ENTRY::SIZE_BINARY;
        entry.nSize = size;
        std::string name(buf + nameStart, len - nameStart);
        if (buf[0] == 'l')
            for (size_t k = 0; k + 3 < name.size(); ++k)
                if (name.compare(k, 4, " -> ") == 0)
                {
                    name.resize(k);
                    break;
                }
        // NetWare pads names with three extra spaces.
        if ((buf[1] == ' ' || buf[1] == '[') && name.size() > 3 && name.compare(0, 3, "   ") == 0)
            name.erase(0, 3);
        entry.strName = name;
        return true;
    }
    default:
        break;
    }

    // MultiNet/VMS: "NAME.EXT;1  size  DD-MON-YYYY HH:MM[:SS] ..."
    int semi = 0;
    while (semi < len && buf[semi] != ';')
        ++semi;
    if (semi < len)
    {
        int nameLen = semi;
        // A ".DIR" suffix marks a folder and is cut from the name, so "SUB.DIR;1" gives the folder
        // "SUB".
        if (semi > 4 && buf[semi - 4] == '.' && buf[semi - 3] == 'D' && buf[semi - 2] == 'I' && buf[semi - 1] == 'R')
        {
            nameLen -= 4;
            entry.nTryCwd = 1;
        }
        else
            entry.nTryRetr = 1;
        // Starting at the ';', the cursor skips the version and the size, which is not kept. It
        // then reads day-MON-year and hour:minute. The minute must end at ':' or ' ', so seconds
        // are ignored.
        LineCursor c{buf, len, semi};
        c.SkipUntil(" ");
        c.Skip(' ');
        c.SkipUntil(" ");
        c.Skip(' ');
        int64_t mday = c.NumberUntil("-");
        c.Skip('-');
        int from = c.j;
        c.SkipUntil("-");
        int month = c.ok ? Month(buf + from, c.j - from) : -1;
        if (month < 0)
            return fail();
        c.Skip('-');
        int64_t year = c.NumberUntil(" ");
        c.Skip(' ');
        int64_t hour = c.NumberUntil(":");
        c.Skip(':');
        int64_t minute = c.NumberUntil(": ");
        if (!c.ok)
            return fail();
        entry.strName.assign(buf, nameLen);
        entry.nMtimeType = FTP_LIST_ENTRY::MTIME_REMOTE_MINUTE;
        entry.nMtime = Totai(year, month, mday) + TimeOfDay(hour, minute);
        return true;
    }

    // MS-DOS / IIS: "04-27-00  09:09PM       <DIR>          name"
    if (buf[0] >= '0' && buf[0] <= '9')
    {
        LineCursor c{buf, len, 0};
        // The month becomes 0-based. Two-digit years below 50 go to the 2000s and others to the
        // 1900s. "04-27-00 09:09PM" gives year 2000, month 3, day 27, 21:09.
        int64_t month = c.NumberUntil("-") - 1;
        c.Skip('-');
        int64_t mday = c.NumberUntil("-");
        c.Skip('-');
        int64_t year = c.NumberUntil(" ");
        if (year < 50)
            year += 2000;
        if (year < 1000)
            year += 1900;
        c.Skip(' ');
        int64_t hour = c.NumberUntil(":");
        c.Skip(':');
        int64_t minute = c.NumberUntil("AP");
        // This gives a 12-hour clock: "12:30AM" becomes 0:30 and "12:30PM" becomes 12:30.
        if (hour == 12)
            hour = 0;
        c.StepOver('A');
        if (c.ok && c.At() == 'P')
            hour += 12;
        c.StepOver('P');
        c.StepOver('M');
        c.Skip(' ');
        if (c.ok && c.At() == '<')
        {
            entry.nTryCwd = 1;
            c.SkipUntil(" ");
        }
        else
        {
            entry.nSize = c.NumberUntil(" ");
            entry.nSizeType = FTP_LIST_ENTRY::SIZE_BINARY;
            entry.nTryRetr = 1;
        }
        c.Skip(' ');
        if (!c.ok)
            return fail();
        entry.strName.assign(buf + c.j, len - c.j);
        entry.nMtimeType = FTP_LIST_ENTRY::MTIME_REMOTE_MINUTE;
        entry.nMtime = Totai(year, month, mday) + TimeOfDay(hour, minute);
        return true;
    }
    return fail();
}
