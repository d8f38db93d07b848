#include "core/request_filename.h"

void SplitRequestFilename(const std::string& strValue, std::string& strPath, std::string& strFilename)
{
    // A name in the Windows form splits at its last "\" only: a "/" there may
    // belong to a password. Names with no "\" at all (POSIX or URL form)
    // split at their last "/".
    size_t pos = strValue.find_last_of('\\');
    if (pos == std::string::npos || pos == 0)
        pos = strValue.find_last_of('/');
    if (pos == std::string::npos || pos == 0)
    {
        strPath.clear();
        strFilename = strValue;
        return;
    }
    strPath = strValue.substr(0, pos + 1);
    strFilename = strValue.substr(pos + 1);
}

bool IsSafeCacheFilename(const std::string& strFilename)
{
    if (strFilename.empty() || strFilename == "." || strFilename == "..")
        return false;
    for (unsigned char c : strFilename)
        if (c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '|' || c < 0x20 || c == 0x7f)
            return false;
    return true;
}

bool IsDrivePath(const std::string& strPath) { return strPath.size() >= 2 && strPath[1] == ':'; }
