/*
 * Sets only the modification time of a mapped name: UTIME_OMIT leaves the access time, the
 * nanoseconds are zero, and flag 0 follows links.
 */
#include "platform/fs/file_time_update.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/fs/path_map.h"

namespace fsys
{
bool SetLastWriteTime(const std::string& name, std::time_t t)
{
    const std::string native = ToNativePath(name);
    if (native.empty())
        return false;
    timespec times[2] = {};
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = t;
    return utimensat(AT_FDCWD, native.c_str(), times, 0) == 0;
}
} // namespace fsys
