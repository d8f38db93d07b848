/*
 * Sets permission bits by name after mapping it to a native path; an unmapped name fails before
 * chmod is called, and 0750 replaces every earlier bit.
 */
#include "platform/fs/file_mode.h"

#include "platform/fs/path_map.h"

#include <sys/stat.h>

namespace fsys
{
bool MakeExecutable(const std::string& name)
{
    std::string path = ToNativePath(name);
    return !path.empty() && ::chmod(path.c_str(), 0750) == 0;
}

bool CopyPermissions(const std::string& from, const std::string& to)
{
    std::string source = ToNativePath(from);
    std::string target = ToNativePath(to);
    struct stat st;
    // stat follows links; the 07777 mask keeps the permission, setuid, setgid and sticky bits and
    // drops the file-type bits.
    return !source.empty() && !target.empty() && ::stat(source.c_str(), &st) == 0 &&
           ::chmod(target.c_str(), st.st_mode & 07777) == 0;
}
} // namespace fsys
