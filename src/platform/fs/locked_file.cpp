/*
 * Coordinates temporaries between processes with flock. CreateLockedFile makes the file
 * exclusively and locks it at once. RemoveUnlockedFile removes a name only after taking that lock
 * itself and checking that the name still leads to the locked file. A lock lasts as long as its
 * descriptor.
 */
#include "platform/fs/locked_file.h"

#include "platform/fs/file.h"
#include "platform/fs/path_map.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fsys
{
bool TryLockDescriptor(int fd)
{
    // Retries when a signal interrupts the call; any other error, EWOULDBLOCK included, fails.
    while (flock(fd, LOCK_EX | LOCK_NB) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

bool CreateLockedFile(const std::string& name, HeldDescriptor* held)
{
    const std::string path = ToNativePath(name);
    if (path.empty())
    {
        errno = ENOENT;
        return false;
    }
    // O_EXCL with O_NOFOLLOW refuses any existing name, a link included.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
    if (fd < 0)
        return false;
    held->Reset(fd);
    // A clean-up that opened the new name first holds it and removes it now.
    if (!TryLockDescriptor(fd))
    {
        const int err = errno;
        held->Reset();
        errno = err;
        return false;
    }
    return true;
}

bool RemoveUnlockedFile(const std::string& name)
{
    const std::string path = ToNativePath(name);
    if (path.empty())
    {
        errno = ENOENT;
        return false;
    }
    struct stat named{};
    if (lstat(path.c_str(), &named) != 0)
        return false;
    // A link carries no lock of its own, so it goes without one.
    if (S_ISLNK(named.st_mode))
        return unlink(path.c_str()) == 0;
    // O_NONBLOCK keeps the open from blocking on a FIFO or device; held keeps the lock until it
    // goes out of scope, after the unlink.
    HeldDescriptor held(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!held.IsOpen() || !TryLockDescriptor(held.Fd()))
        return false;
    // Still the file that was locked (not one that took the name since).
    struct stat locked{};
    if (fstat(held.Fd(), &locked) != 0 || lstat(path.c_str(), &named) != 0 || locked.st_ino != named.st_ino ||
        locked.st_dev != named.st_dev)
    {
        errno = EWOULDBLOCK;
        return false;
    }
    return unlink(path.c_str()) == 0;
}
} // namespace fsys
