// Parser of FTP listing lines in the formats of the public-domain ftpparse
// algorithm: EPLF, UNIX long listings (with the NetWare and NetPresenz
// variants), MultiNet/VMS and MS-DOS/IIS. Times are 64-bit throughout.
#pragma once

#include "files/ftp_list_entry.h"

#include <cstdint>
#include <string>

class CFtpListParser2
{
public:
    // Parses one line (it may end with CR; the LF is not part of it). False
    // for lines no rule recognises (summary lines, empty lines).
    bool Parse(FTP_LIST_ENTRY& entry, const char* line, int length);
    bool Parse(FTP_LIST_ENTRY& entry, const std::string& line)
    {
        return Parse(entry, line.data(), static_cast<int>(line.size()));
    }

    // Fixes "now" (seconds since 1970) for the year guess of listings that
    // show a time instead of a year; 0 goes back to the clock.
    void SetNow(int64_t now);

    // Seconds from 1970-01-01 to 00:00 of the date (month 0-11), proleptic Gregorian.
    static int64_t Totai(int64_t year, int64_t month, int64_t mday);
    // 0-11 for a three-letter English month name (each letter as written or upper case), else -1.
    static int Month(const char* text, int length);

private:
    int64_t Now() const;
    int64_t CurrentYear();
    // The date of a listing without year: the year in which it lies less
    // than 350 days before now (or after now).
    int64_t GuessDate(int64_t month, int64_t mday);

    int64_t m_nFixedNow = 0;
    bool m_bNeedCurrentYear = true;
    int64_t m_nCurrentYear = 0;
};
