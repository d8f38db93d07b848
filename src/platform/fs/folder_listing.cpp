/*
 * Reads one folder level by its mapped name and gathers each entry's kind and last-access seconds.
 * Each status is taken relative to the open folder.
 */
#include "platform/fs/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/fs/path_map.h"

namespace fsys
{
bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries)
{
    entries.clear();
    const std::string native = ToNativePath(folder);
    if (native.empty())
        return false;
    DIR* dir = opendir(native.c_str());
    if (!dir)
        return false;
    // Names are statted relative to this descriptor, so they resolve in the folder that was opened
    // even if its name changes meanwhile.
    const int fd = dirfd(dir);
    while (dirent* de = readdir(dir))
    {
        if (std::strcmp(de->d_name, ".") == 0 || std::strcmp(de->d_name, "..") == 0)
            continue;
        // AT_SYMLINK_NOFOLLOW reports a link as itself, so a link to a folder is not marked as a
        // folder.
        struct stat st{};
        // A name that vanished between the listing and the status is passed over.
        if (fstatat(fd, de->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        FolderEntry entry;
        entry.strName = de->d_name;
        entry.bIsFolder = S_ISDIR(st.st_mode);
        entry.tLastAccess = st.st_atim.tv_sec;
        entries.push_back(std::move(entry));
    }
    closedir(dir);
    return true;
}
} // namespace fsys
