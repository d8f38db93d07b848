/*
 * Opens names so that they resolve only beneath a given folder descriptor, preferring the kernel's
 * openat2 and falling back to a hand-made walk. OpenInsideFolders turns a name and the allowed
 * folders into component lists, finds a folder the name is written under, opens that folder and
 * hands the remainder to OpenBeneath. OpenForReading does the same for names of the form
 * /proc/self/fd/<n>/<rest>. File opens end in Checked, which refuses non-regular files and
 * restores blocking reads. Failures are reported through errno, with escapes reported as
 * kOutsideFolders.
 */
#include "platform/fs/confined_open.h"

#include "platform/fs/file.h"
#include "platform/fs/path_map.h"
#include "platform/sys/process_info.h"

#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fsys
{
namespace
{
// Links followed on one walk at most (as the kernel allows).
constexpr int kMaxLinks = 40;
// openat2 fails with EAGAIN when a rename raced with a ".."; tried again this often.
constexpr int kRaceRetries = 8;

// Splits on '/' and drops empty and "." parts but keeps "..": "/a//./b/" gives {"a", "b"}. The
// leading slash leaves no mark in the result.
std::vector<std::string> Components(const std::string& path)
{
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos <= path.size())
    {
        size_t end = path.find('/', pos);
        if (end == std::string::npos)
            end = path.size();
        if (end > pos && path.compare(pos, end - pos, ".") != 0)
            parts.push_back(path.substr(pos, end - pos));
        pos = end + 1;
    }
    return parts;
}

int FinalFlags(ConfinedKind kind)
{
    // Never blocking in open (a FIFO), never taking a terminal.
    return kind == ConfinedKind::Folder ? O_PATH | O_DIRECTORY | O_CLOEXEC
                                        : O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
}

// Checks what was opened is of the kind asked for; closes it otherwise.
int Checked(int fd, ConfinedKind kind)
{
    if (fd < 0 || kind == ConfinedKind::Folder)
        return fd;
    struct stat st{};
    // Clearing O_NONBLOCK once the file is known to be regular gives later reads normal blocking
    // behaviour.
    int err = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : S_ISREG(st.st_mode) ? 0 : kNotRegularFile;
    if (err == 0)
    {
        const int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
            err = errno;
    }
    if (err != 0)
    {
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

// Closes first, so close cannot overwrite the errno being returned.
int Fail(int err, int fdToClose = -1)
{
    if (fdToClose >= 0)
        ::close(fdToClose);
    errno = err;
    return -1;
}

// The folder a name is written under and the rest of the name, both as
// "/"-separated component lists; false when the name is not under it.
bool SplitUnder(const std::vector<std::string>& name, const std::vector<std::string>& folder,
                std::string* rest)
{
    // Components are compared whole, so "/srv/ab" is not under "/srv/a". A name equal to the
    // folder gives an empty rest, which OpenBeneath opens as ".".
    if (folder.size() > name.size())
        return false;
    for (size_t i = 0; i < folder.size(); ++i)
        if (name[i] != folder[i])
            return false;
    rest->clear();
    for (size_t i = folder.size(); i < name.size(); ++i)
        *rest += (rest->empty() ? "" : "/") + name[i];
    return true;
}

// Relative names are put under the working folder so they compare against absolute folders; an
// empty name stays empty.
std::string Absolute(const std::string& native)
{
    return !native.empty() && native[0] != '/' ? sys::WorkingFolder() + "/" + native : native;
}
} // namespace

int OpenBeneathByWalk(int rootFd, const std::string& relative, ConfinedKind kind)
{
    std::deque<std::string> todo;
    for (std::string& part : Components(relative))
        todo.push_back(std::move(part));
    std::vector<int> parents; // the folders walked through, for ".."
    auto closeAll = [&parents]
    {
        for (int fd : parents)
            ::close(fd);
        parents.clear();
    };
    // A fresh descriptor for the root lets the walk close every descriptor it holds without
    // closing the caller's rootFd.
    int current = openat(rootFd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (current < 0)
        return -1;
    int links = 0;
    while (!todo.empty())
    {
        const std::string part = todo.front();
        todo.pop_front();
        if (part == "..")
        {
            // A ".." above the starting folder leads out of it.
            if (parents.empty())
            {
                closeAll();
                return Fail(kOutsideFolders, current);
            }
            ::close(current);
            current = parents.back();
            parents.pop_back();
            continue;
        }
        // O_PATH with O_NOFOLLOW opens a link itself rather than its target, so the walk sees
        // every link and resolves it by hand.
        int fd = openat(current, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        struct stat st{};
        if (fd < 0 || fstat(fd, &st) != 0)
        {
            const int err = errno;
            closeAll();
            ::close(current);
            return Fail(err, fd);
        }
        if (S_ISLNK(st.st_mode))
        {
            char target[4096];
            // readlinkat with an empty name reads the target of the link the descriptor refers to.
            // A target filling the whole buffer may be cut off, so it is refused.
            const ssize_t n = readlinkat(fd, "", target, sizeof target);
            ::close(fd);
            // An absolute link always leaves the folder's own tree, as openat2 rules.
            const int err = n <= 0 || n >= static_cast<ssize_t>(sizeof target) ? EINVAL
                            : target[0] == '/'                                  ? kOutsideFolders
                            : ++links > kMaxLinks                               ? ELOOP
                                                                                : 0;
            if (err != 0)
            {
                closeAll();
                return Fail(err, current);
            }
            const std::vector<std::string> spliced = Components(std::string(target, static_cast<size_t>(n)));
            // The target's parts go in front of the remaining parts and resolve from the link's
            // own folder. With "a/l/b" where l points to "../c", the walk goes a, .., c, b.
            todo.insert(todo.begin(), spliced.begin(), spliced.end());
            continue;
        }
        // The last part is opened again with its real flags, through the same folder descriptor.
        if (todo.empty())
        {
            ::close(fd);
            // The name was a file or folder a moment ago; if it became a link
            // since, O_NOFOLLOW refuses it.
            const int last = openat(current, part.c_str(), FinalFlags(kind) | O_NOFOLLOW);
            const int err = errno;
            closeAll();
            ::close(current);
            if (last < 0)
                return Fail(err == ELOOP ? kOutsideFolders : err);
            return Checked(last, kind);
        }
        if (!S_ISDIR(st.st_mode))
        {
            closeAll();
            ::close(current);
            return Fail(ENOTDIR, fd);
        }
        // The folder stays open on the parents stack, so a later ".." returns to this exact
        // folder, not to whatever its name leads to by then.
        parents.push_back(current);
        current = fd;
    }
    // The name ended on a folder ("a/.." or nothing at all).
    const int last = openat(current, ".", FinalFlags(kind));
    const int err = errno;
    closeAll();
    ::close(current);
    return last < 0 ? Fail(err) : Checked(last, kind);
}

int OpenBeneath(int rootFd, const std::string& relative, ConfinedKind kind)
{
    open_how how{};
    how.flags = static_cast<uint64_t>(FinalFlags(kind));
    // RESOLVE_BENEATH fails an escape with EXDEV, which is kOutsideFolders, and
    // RESOLVE_NO_MAGICLINKS refuses links through /proc.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const std::string path = relative.empty() ? std::string(".") : relative;
    for (int attempt = 0; attempt < kRaceRetries; ++attempt)
    {
        const long fd = syscall(SYS_openat2, rootFd, path.c_str(), &how, sizeof how);
        if (fd >= 0)
            return Checked(static_cast<int>(fd), kind);
        // ENOSYS means the kernel lacks openat2, and the walk gets the caller's relative name
        // unchanged.
        if (errno == ENOSYS)
            return OpenBeneathByWalk(rootFd, relative, kind);
        // Every ELOOP, a refused /proc link included, is reported as leading out.
        if (errno == ELOOP)
            return Fail(kOutsideFolders);
        if (errno != EAGAIN)
            return -1;
    }
    // After eight EAGAIN answers, the open gives up with EAGAIN.
    return Fail(EAGAIN);
}

bool OpenInsideFolders(const std::string& name, const std::vector<std::string>& folders, ConfinedKind kind,
                       HeldDescriptor* held, int* error)
{
    *error = ENOENT;
    const std::string native = ToNativePath(name);
    // A name ToNativePath cannot map fails with the default ENOENT.
    if (native.empty())
        return false;
    const std::vector<std::string> nameParts = Components(Absolute(native));
    bool under = false;
    // Folders are tried in order. With {"/srv/data", "/srv"}, the name "/srv/data/../x" first gets
    // the rest "../x", which leads out, and then "data/../x" under "/srv", which opens.
    for (const std::string& folder : folders)
    {
        const std::string folderPath = Absolute(ToNativePath(folder));
        if (folderPath.empty())
            continue;
        // The folder as written, or as it really is (behind its own links).
        std::vector<std::vector<std::string>> forms{Components(folderPath)};
        // realpath lets a name written through the folder's real location still match. The root is
        // opened by its written path either way.
        if (char* real = ::realpath(folderPath.c_str(), nullptr))
        {
            forms.push_back(Components(real));
            std::free(real);
        }
        for (const std::vector<std::string>& form : forms)
        {
            std::string rest;
            if (!SplitUnder(nameParts, form, &rest))
                continue;
            under = true;
            const int root = open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            // A folder that cannot be opened records why, and the search goes on with the next
            // form or folder.
            if (root < 0)
            {
                *error = errno;
                continue;
            }
            const int fd = OpenBeneath(root, rest, kind);
            const int err = errno;
            ::close(root);
            if (fd >= 0)
            {
                held->Reset(fd);
                return true;
            }
            *error = err;
            // Under a nested folder the name may still stay inside an outer one.
            if (err != kOutsideFolders)
                return false;
        }
    }
    // kOutsideFolders is set only when no folder prefixes the name; otherwise *error keeps the
    // last failure.
    if (!under)
        *error = kOutsideFolders;
    return false;
}

bool SplitHeldFolderName(const std::string& path, int* folderFd, std::string* rest)
{
    static const std::string kPrefix = "/proc/self/fd/";
    if (path.compare(0, kPrefix.size(), kPrefix) != 0)
        return false;
    size_t pos = kPrefix.size();
    const size_t digits = pos;
    int fd = 0;
    // At most nine digits are read, so fd cannot overflow an int. A tenth digit stops the loop on
    // a character other than '/', and the check below then fails.
    while (pos < path.size() && path[pos] >= '0' && path[pos] <= '9' && pos - digits < 9)
        fd = fd * 10 + (path[pos++] - '0');
    // Example: "/proc/self/fd/17/a/b" gives 17 and "a/b". "/proc/self/fd/17" and
    // "/proc/self/fd/17/" are refused for lacking a rest.
    if (pos == digits || pos >= path.size() || path[pos] != '/' || pos + 1 >= path.size())
        return false;
    *folderFd = fd;
    *rest = path.substr(pos + 1);
    return true;
}

int OpenForReading(const std::string& path)
{
    int folderFd = -1;
    std::string rest;
    if (SplitHeldFolderName(path, &folderFd, &rest))
        return OpenBeneath(folderFd, rest, ConfinedKind::ReadFile);
    // Other names are opened directly with the non-blocking read flags, so links in them are
    // followed, but Checked still insists on a regular file.
    return Checked(::open(path.c_str(), FinalFlags(ConfinedKind::ReadFile)), ConfinedKind::ReadFile);
}
} // namespace fsys
