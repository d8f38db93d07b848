// One parsed line of an FTP directory listing.
#pragma once

#include <cstdint>
#include <string>

struct FTP_LIST_ENTRY
{
    enum SizeType
    {
        SIZE_NONE = 0,
        SIZE_BINARY = 1,
    };
    enum MtimeType
    {
        MTIME_NONE = 0,
        MTIME_LOCAL = 1,        // exact
        MTIME_REMOTE_MINUTE = 2,
        MTIME_REMOTE_DAY = 3,
    };
    enum IdType
    {
        ID_NONE = 0,
        ID_FULL = 1,
    };

    std::string strName;   // for a UNIX link, the part before the arrow
    int nTryCwd = 0;       // may be a folder
    int nTryRetr = 0;      // may be retrieved as a file
    int nSizeType = SIZE_NONE;
    int64_t nSize = 0;     // bytes
    int nMtimeType = MTIME_NONE;
    int64_t nMtime = 0;    // seconds since 1970 of the listed date and time, counted as UTC
    int nIdType = ID_NONE;
    std::string strId;
};
