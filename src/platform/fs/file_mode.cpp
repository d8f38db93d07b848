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
} // namespace fsys
