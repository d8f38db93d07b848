/*
 * Folder creation and modification-time lookup on native paths, both following links.
 */
#include "platform/fs/folder_create.h"

#include <filesystem>
#include <sys/stat.h>

namespace fsys
{
bool CreateFolderTree(const std::string& nativePath)
{
    if (nativePath.empty())
        return false;
    std::error_code ec;
    // Its error code is not used: success is judged by whether a folder is there afterwards, so
    // one that already existed counts.
    std::filesystem::create_directories(nativePath, ec);
    return std::filesystem::is_directory(nativePath, ec);
}

bool GetLastWriteTime(const std::string& nativePath, std::time_t& t)
{
    struct stat st{};
    if (::stat(nativePath.c_str(), &st) != 0)
        return false;
    t = st.st_mtime;
    return true;
}
} // namespace fsys
