/*
 * Name-level operations on native paths. Each maps the name through Native, which gives ENOENT for
 * an unmapped drive or share, then makes one or a few system calls and leaves their errno.
 * CopyFile builds on File for share-mode checks and on GetFileStatus before and after opening. It
 * finishes or undoes the copy with SetModificationTime and RemoveFile.
 */
#include "platform/fs/file_ops.h"

#include "platform/fs/file.h"
#include "platform/fs/path_map.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fsys
{
namespace
{
// The native path, or "" with errno = ENOENT for an unmapped name.
std::string Native(const std::string& name)
{
    std::string path = ToNativePath(name);
    if (path.empty())
        errno = ENOENT;
    return path;
}
} // namespace

bool GetFileStatus(const std::string& name, FileStatus* status)
{
    std::string path = Native(name);
    if (path.empty())
        return false;
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return false;
    // status may be null, which FileExists uses to test only for presence; stat follows links.
    if (status)
    {
        status->nSize = st.st_size;
        status->nMtime = st.st_mtim.tv_sec;
        status->nMtimeNsec = st.st_mtim.tv_nsec;
        status->bDirectory = S_ISDIR(st.st_mode);
        status->bRegular = S_ISREG(st.st_mode);
    }
    return true;
}

bool FileExists(const std::string& name)
{
    return GetFileStatus(name, nullptr);
}

bool SetModificationTime(const std::string& name, int64_t seconds, int64_t nanoseconds)
{
    std::string path = Native(name);
    if (path.empty())
        return false;
    struct timespec times[2];
    // Access and modification times both take the given value; flag 0 makes utimensat follow a
    // link.
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(seconds);
    times[0].tv_nsec = times[1].tv_nsec = static_cast<long>(nanoseconds);
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

bool CopyFile(const std::string& source, const std::string& destination, bool failIfExists)
{
    FileStatus status;
    if (!GetFileStatus(source, &status))
        return false;
    if (status.bDirectory)
    {
        errno = EISDIR;
        return false;
    }
    File in;
    // shareDenyWrite makes this open conflict with writers this process holds on the source.
    if (!in.Open(source, modeRead | shareDenyWrite))
        return false;
    File out;
    // shareExclusive keeps other opens in this process off the destination while it is written;
    // modeCreateNew refuses an existing name.
    unsigned outFlags = modeCreate | modeWrite | shareExclusive | (failIfExists ? unsigned(modeCreateNew) : 0u);
    if (!out.Open(destination, outFlags))
        return false;

    // Only a regular file is removed after a failed copy (never a device).
    FileStatus outStatus;
    // Checked after the open, so a regular destination that existed before is removed too if the
    // copy fails.
    bool removable = GetFileStatus(destination, &outStatus) && outStatus.bRegular;
    auto abandon = [&](int err) {
        out.Close();
        if (removable)
            RemoveFile(destination);
        // errno is set last because Close and RemoveFile may overwrite it.
        errno = err;
        return false;
    };
    // 1 MiB per read; Read returns fewer bytes only at the end of the file, and 0 ends the loop.
    std::vector<char> buffer(1 << 20);
    for (;;)
    {
        int64_t n = in.Read(buffer.data(), static_cast<int64_t>(buffer.size()));
        if (n < 0)
            return abandon(in.LastError());
        if (n == 0)
            break;
        if (!out.Write(buffer.data(), n))
            return abandon(out.LastError());
    }
    // The data reaches the device before the time is set and success is reported.
    if (!out.Sync())
        return abandon(out.LastError());
    if (!out.Close())
        return abandon(out.LastError());
    // The source's seconds and nanoseconds are kept; if setting them fails the data stays, but the
    // copy reports failure.
    return SetModificationTime(destination, status.nMtime, status.nMtimeNsec);
}

bool RenameReplace(const std::string& from, const std::string& to)
{
    std::string src = Native(from);
    std::string dst = Native(to);
    if (src.empty() || dst.empty())
        return false;
    return rename(src.c_str(), dst.c_str()) == 0;
}

bool RenameNoReplace(const std::string& from, const std::string& to)
{
    std::string src = Native(from);
    if (src.empty())
        return false;
    std::string dst = Native(to);
    if (dst.empty())
        return false;
    if (renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL or ENOSYS mean the flag or the call is unsupported; any other error, EEXIST included,
    // is final.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without the no-replace flag: a hard link fails on an
    // existing target, then the old name goes.
    if (link(src.c_str(), dst.c_str()) != 0)
        return false;
    // If the old name cannot go, the new link is removed so only the source name remains, and the
    // unlink error is reported.
    if (unlink(src.c_str()) != 0)
    {
        int err = errno;
        unlink(dst.c_str());
        errno = err;
        return false;
    }
    return true;
}

bool RemoveFile(const std::string& name)
{
    std::string path = Native(name);
    return !path.empty() && unlink(path.c_str()) == 0;
}

bool SyncFolder(const std::string& name)
{
    std::string path = Native(name);
    if (path.empty())
        return false;
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A file system that refuses fsync on a folder (EINVAL) or is read-only (EROFS) counts as
    // synced; errno is saved so close cannot change it.
    bool ok = fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    int err = errno;
    ::close(fd);
    errno = err;
    return ok;
}

bool MakeDirectory(const std::string& name)
{
    std::string path = Native(name);
    // Creates one level only, so the parent must exist; an existing name fails with EEXIST.
    return !path.empty() && mkdir(path.c_str(), kNewFolderMode) == 0;
}

} // namespace fsys
