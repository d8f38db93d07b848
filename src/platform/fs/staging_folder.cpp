#include "platform/fs/staging_folder.h"

#include "platform/fs/locked_file.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace fsys
{
namespace
{
constexpr const char* kPrefix = "cardovelline-staging-";

std::string TempBase()
{
    const char* base = std::getenv("TMPDIR");
    return base && *base ? base : "/tmp";
}

// The process id in "cardovelline-staging-<pid>-XXXXXX", or 0.
pid_t OwnerPid(const std::string& name)
{
    const std::string prefix = kPrefix;
    if (name.compare(0, prefix.size(), prefix) != 0)
        return 0;
    size_t pos = prefix.size();
    long pid = 0;
    while (pos < name.size() && name[pos] >= '0' && name[pos] <= '9' && pid < 100000000)
        pid = pid * 10 + (name[pos++] - '0');
    return pos < name.size() && name[pos] == '-' ? static_cast<pid_t>(pid) : 0;
}

// Makes a staging folder and locks it for the life of the process (the
// descriptor stays open); "" when that fails.
std::string MakeLockedFolder()
{
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        std::string tmpl = TempBase() + "/" + kPrefix + std::to_string(getpid()) + "-XXXXXX";
        if (!mkdtemp(tmpl.data()))
            return std::string();
        const int fd = open(tmpl.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // A clean-up of another process that came first holds the lock and
        // removes the folder; a new one is made then.
        struct stat held{}, named{};
        if (fd >= 0 && TryLockDescriptor(fd) && fstat(fd, &held) == 0 && lstat(tmpl.c_str(), &named) == 0 &&
            held.st_ino == named.st_ino && held.st_dev == named.st_dev)
            return tmpl;
        if (fd >= 0)
            close(fd);
    }
    return std::string();
}

// Empties and removes one folder of this user, its subfolders too (to a
// small depth); links and foreign folders are never followed or touched.
bool RemoveFolder(int baseFd, const std::string& name, int depth = 0)
{
    int fd = openat(baseFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st{};
    // A staging folder a live process holds stays (the lock goes with the
    // descriptor into fdopendir and is kept until the folder is gone).
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || (depth == 0 && !TryLockDescriptor(fd)))
    {
        close(fd);
        return false;
    }
    DIR* dir = fdopendir(fd);
    if (!dir)
    {
        close(fd);
        return false;
    }
    while (dirent* entry = readdir(dir))
    {
        std::string file = entry->d_name;
        if (file == "." || file == "..")
            continue;
        if (unlinkat(dirfd(dir), file.c_str(), 0) != 0 && errno == EISDIR && depth < 4)
            RemoveFolder(dirfd(dir), file, depth + 1);
    }
    closedir(dir);
    return unlinkat(baseFd, name.c_str(), AT_REMOVEDIR) == 0;
}
} // namespace

std::string PrivateStagingFolder()
{
    static std::mutex mutex;
    static std::string folder;
    std::lock_guard<std::mutex> lock(mutex);
    if (!folder.empty())
        return folder;
    folder = MakeLockedFolder();
    if (folder.empty())
        return folder;
    // Leave no empty folder behind; kept staging copies keep it alive.
    std::atexit([] { rmdir(folder.c_str()); });
    return folder;
}

int RemoveAbandonedStagingFolders()
{
    const std::string base = TempBase();
    int baseFd = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (baseFd < 0)
        return 0;
    DIR* dir = fdopendir(baseFd);
    if (!dir)
    {
        close(baseFd);
        return 0;
    }
    int removed = 0;
    while (dirent* entry = readdir(dir))
    {
        const std::string name = entry->d_name;
        pid_t pid = OwnerPid(name);
        if (pid <= 0)
            continue;
        if (RemoveFolder(dirfd(dir), name))
            ++removed;
    }
    closedir(dir);
    return removed;
}
} // namespace fsys
