#include "platform/fs/file.h"

#include "platform/fs/confined_open.h"
#include "platform/fs/path_map.h"
#include "platform/fs/share_registry.h"
#include "platform/sys/str_format.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fsys
{
std::string ErrorText(int err)
{
    if (err == kSharingViolation)
        return "The file is in use by another open with a conflicting share mode";
    if (err == kNotRegularFile)
        return "Not a regular file (a device, FIFO or socket)";
    char buf[256];
    return std::string(strerror_r(err, buf, sizeof buf));
}

std::string FileError::Message() const
{
    return StrFormat("%s: %s", strName.c_str(), ErrorText(nErrno).c_str());
}

File::~File()
{
    Close();
}

bool File::Fail(int err)
{
    m_nLastError = err;
    errno = err;
    return false;
}

bool File::Open(const std::string& name, unsigned flags, FileError* error)
{
    Close();
    m_nLastError = 0;
    auto fail = [&](int err) {
        if (error)
        {
            error->nErrno = err;
            error->strName = name;
        }
        return Fail(err);
    };

    std::string path = ToNativePath(name);
    if (path.empty())
        return fail(ENOENT);

    unsigned access = flags & 3;
    bool create = (flags & modeCreate) != 0;
    bool truncate = create && !(flags & modeNoTruncate);
    int oflags = O_CLOEXEC;
    // Truncating needs write access even when the caller only reads.
    if (access == modeReadWrite || (access == modeRead && truncate))
        oflags |= O_RDWR;
    else if (access == modeWrite)
        oflags |= O_WRONLY;
    else
        oflags |= O_RDONLY;
    if (create)
        oflags |= O_CREAT;
    // A new file refuses an existing name, a planted link included.
    if (create && (flags & modeCreateNew))
        oflags |= O_EXCL | O_NOFOLLOW;

    // Opened without blocking, so a FIFO or a terminal cannot hold the caller
    // in open(); what is read must be a regular file, refused before any
    // read otherwise (a write-only open may reach a device such as a log on
    // a terminal).
    // A name under a folder the process holds is read beneath that folder,
    // so a link planted at its last part cannot lead out of it.
    int heldFolder = -1;
    std::string rest;
    const bool beneathHeld = !create && access == modeRead && SplitHeldFolderName(path, &heldFolder, &rest);
    int fd = beneathHeld ? OpenBeneath(heldFolder, rest, ConfinedKind::ReadFile)
                         : ::open(path.c_str(), oflags | O_NONBLOCK, kNewFileMode);
    if (fd < 0)
        return fail(errno);
    struct stat st;
    int statError = fstat(fd, &st) != 0 ? errno : 0;
    if (statError == 0 && S_ISDIR(st.st_mode))
        statError = EISDIR;
    else if (statError == 0 && !S_ISREG(st.st_mode) && (oflags & O_ACCMODE) != O_WRONLY)
        statError = kNotRegularFile;
    if (statError != 0)
    {
        ::close(fd);
        return fail(statError);
    }
    int fdFlags = fcntl(fd, F_GETFL);
    if (fdFlags < 0 || fcntl(fd, F_SETFL, fdFlags & ~O_NONBLOCK) != 0)
    {
        int err = errno;
        ::close(fd);
        return fail(err);
    }
    uint64_t id = RegisterOpen(st.st_dev, st.st_ino, flags);
    if (id == 0)
    {
        ::close(fd);
        return fail(kSharingViolation);
    }
    // Truncate only once the share check has passed, so a refused open
    // leaves the file as it was.
    if (truncate && ftruncate(fd, 0) != 0)
    {
        int err = errno;
        UnregisterOpen(id);
        ::close(fd);
        return fail(err);
    }
    m_fd = fd;
    m_nShareId = id;
    return true;
}

int64_t File::Read(void* buffer, int64_t count)
{
    if (m_fd < 0)
        return Fail(EBADF), -1;
    char* p = static_cast<char*>(buffer);
    int64_t done = 0;
    while (done < count)
    {
        ssize_t n = ::read(m_fd, p + done, static_cast<size_t>(count - done));
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return Fail(errno), -1;
        }
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

bool File::Write(const void* buffer, int64_t count)
{
    if (m_fd < 0)
        return Fail(EBADF);
    const char* p = static_cast<const char*>(buffer);
    int64_t done = 0;
    while (done < count)
    {
        ssize_t n = ::write(m_fd, p + done, static_cast<size_t>(count - done));
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return Fail(errno);
        }
        if (n == 0)
            return Fail(EIO);
        done += n;
    }
    return true;
}

int64_t File::Seek(int64_t offset, int from)
{
    if (m_fd < 0)
        return Fail(EBADF), -1;
    int whence = from == seekBegin ? SEEK_SET : from == seekCurrent ? SEEK_CUR : from == seekEnd ? SEEK_END : -1;
    if (whence < 0)
        return Fail(EINVAL), -1;
    off_t pos = ::lseek(m_fd, static_cast<off_t>(offset), whence);
    if (pos < 0)
        return Fail(errno), -1;
    return pos;
}

int64_t File::GetPosition()
{
    return Seek(0, seekCurrent);
}

int64_t File::GetLength()
{
    if (m_fd < 0)
        return Fail(EBADF), -1;
    struct stat st;
    if (fstat(m_fd, &st) != 0)
        return Fail(errno), -1;
    return st.st_size;
}

bool File::Sync()
{
    if (m_fd < 0)
        return Fail(EBADF);
    if (fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS)
        return Fail(errno);
    return true;
}

bool File::Close()
{
    if (m_fd < 0)
        return true;
    int fd = m_fd;
    m_fd = -1;
    UnregisterOpen(m_nShareId);
    m_nShareId = 0;
    if (::close(fd) != 0 && errno != EINTR)
        return Fail(errno);
    return true;
}
} // namespace fsys
