/*
 * Implements the profile calls as load, parse and, for writes, replace, all under one process-wide
 * mutex. Each call reads the whole file into a CIniText and answers or edits there.
 * WriteProfileString writes only when Set reports a change, through a temporary file beside the
 * target that is synced and renamed over it. RemoveStaleWriteTemporaries removes the temporaries
 * such a write leaves behind if it is killed before the rename.
 */
#include "platform/ini/private_profile.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace ini
{
namespace
{
std::mutex g_fileMutex;

// Whole file into text; false when it cannot be opened (missing included).
bool LoadFile(const std::string& file, std::string& text)
{
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    text.clear();
    char buf[8192];
    for (;;)
    {
        ssize_t n = ::read(fd, buf, sizeof buf);
        // EINTR is retried. Any other error closes the descriptor and fails, and end of file
        // closes it and succeeds.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            ::close(fd);
            return n == 0;
        }
        text.append(buf, static_cast<size_t>(n));
    }
}

bool WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size())
    {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

constexpr const char* kTempSuffix = ".tmpXXXXXX";

// Writes the text to a temporary file beside the target and renames it over
// the target, so a reader never sees a half-written file.
bool ReplaceFile(const std::string& file, const std::string& text, mode_t mode)
{
    std::string tmp = file + kTempSuffix;
    // mkostemp fills the six X with a unique name and creates the file with mode 0600, hence the
    // fchmod below.
    int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // fsync runs before the rename, so the name never points at a file whose data is not yet on
    // disk.
    bool ok = WriteAll(fd, text) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(tmp.c_str(), file.c_str()) == 0)
        return true;
    ::unlink(tmp.c_str());
    return false;
}
} // namespace

int RemoveStaleWriteTemporaries(const std::string& file)
{
    std::lock_guard<std::mutex> lock(g_fileMutex);
    const size_t slash = file.rfind('/');
    // "cfg.ini" is looked for in ".", "/cfg.ini" in "/", and "a/cfg.ini" in "a".
    const std::string folder = slash == std::string::npos ? "." : file.substr(0, slash == 0 ? 1 : slash);
    const std::string base = file.substr(slash == std::string::npos ? 0 : slash + 1);
    const std::string prefix = base + ".tmp";
    // The names mkostemp makes are exactly base plus the suffix in length. For "cfg.ini" that
    // means the prefix "cfg.ini.tmp" and a length of 17.
    const size_t nameLength = base.size() + std::strlen(kTempSuffix);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return 0;
    int removed = 0;
    while (dirent* e = ::readdir(dir))
    {
        const std::string name = e->d_name;
        if (name.size() != nameLength || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        // Only regular files of our own are taken for left-overs.
        struct stat st{};
        // AT_SYMLINK_NOFOLLOW makes a link be judged, and so skipped, as itself rather than as its
        // target.
        if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        if (::unlinkat(::dirfd(dir), name.c_str(), 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

bool GetProfileString(const std::string& section, const std::string& key, const std::string& file,
                      std::string& value)
{
    std::lock_guard<std::mutex> lock(g_fileMutex);
    std::string text;
    if (!LoadFile(file, text))
        return false;
    return CIniText(text).Get(section, key, value);
}

std::vector<KeyValue> GetProfileSection(const std::string& section, const std::string& file)
{
    std::lock_guard<std::mutex> lock(g_fileMutex);
    std::string text;
    if (!LoadFile(file, text))
        return {};
    return CIniText(text).GetSection(section);
}

bool WriteProfileString(const std::string& section, const std::string& key, const std::string& value,
                        const std::string& file)
{
    std::lock_guard<std::mutex> lock(g_fileMutex);
    std::string text;
    struct stat st{};
    // stat tells whether the file exists and gives its mode. An existing file that cannot be read
    // fails the call rather than being replaced by a text holding only the new line.
    bool exists = ::stat(file.c_str(), &st) == 0;
    if (exists && !LoadFile(file, text))
        return false;
    CIniText ini(text);
    switch (ini.Set(section, key, value))
    {
    case SetResult::Refused:
        return false;
    case SetResult::Unchanged:
        return true;
    case SetResult::Changed:
        break;
    }
    // An existing file's permission bits carry over to the replacement, and a new file gets 0600.
    return ReplaceFile(file, ini.Text(), exists ? (st.st_mode & 07777) : 0600);
}
} // namespace ini
