// Name-level file operations on Windows-style or POSIX names. Each returns
// false on failure with errno set; an unmapped drive or share is ENOENT.
#pragma once

#include <cstdint>
#include <string>

namespace fsys
{
struct FileStatus
{
    int64_t nSize = 0;
    int64_t nMtime = 0;     // seconds since 1970 (UTC)
    int64_t nMtimeNsec = 0; // nanoseconds within that second
    bool bDirectory = false;
    bool bRegular = false;
};

bool GetFileStatus(const std::string& name, FileStatus* status);
bool FileExists(const std::string& name);
// Sets the modification time (and the access time to the same value).
bool SetModificationTime(const std::string& name, int64_t seconds, int64_t nanoseconds = 0);

// Copies a file with its modification time. With failIfExists an existing
// destination is refused (EEXIST). A copy that fails part way removes the
// partial destination. Open files' share modes are respected.
bool CopyFile(const std::string& source, const std::string& destination, bool failIfExists);

// Renames; never replaces an existing target (EEXIST).
bool RenameNoReplace(const std::string& from, const std::string& to);
// Renames over an existing target (atomically, within one file system).
bool RenameReplace(const std::string& from, const std::string& to);

bool RemoveFile(const std::string& name);
// Pushes a folder's entries (a rename, a new name) to the device.
bool SyncFolder(const std::string& name);
bool MakeDirectory(const std::string& name);
} // namespace fsys
