// Setting a local file's modification time, so a cached copy carries the time
// of its source (the up-to-date test compares length and time).
#pragma once

#include <ctime>
#include <string>

namespace fsys
{
// Sets the last-write time of a Windows-style or POSIX name; the access time
// is left as it is. False when the name does not map or the change fails.
bool SetLastWriteTime(const std::string& name, std::time_t t);
} // namespace fsys
