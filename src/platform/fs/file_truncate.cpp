/*
 * Maps the name and truncates it by path; the length goes through off_t, and an unmapped name
 * fails with ENOENT.
 */
#include "platform/fs/file_truncate.h"

#include <cerrno>
#include <unistd.h>

#include "platform/fs/path_map.h"

namespace fsys
{
bool TruncateFile(const std::string& name, int64_t length)
{
    const std::string native = ToNativePath(name);
    if (native.empty())
    {
        errno = ENOENT;
        return false;
    }
    return ::truncate(native.c_str(), static_cast<off_t>(length)) == 0;
}
} // namespace fsys
