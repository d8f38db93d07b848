// One level of a local folder with each name's kind and last-access time, for
// the cache purge (which ages files by their last access).
#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace fsys
{
struct FolderEntry
{
    std::string strName; // bare name, never "." or ".."
    bool bIsFolder = false;
    std::time_t tLastAccess = 0;
};

// The entries of a Windows-style or POSIX folder name, one level deep. False
// when the folder cannot be read (missing, unmapped or not a folder).
bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries);
} // namespace fsys
