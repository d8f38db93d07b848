/*
 * Process-wide GStreamer set-up. Initialisation runs once behind a once flag. A separate pass over
 * /proc/self/fd sets close-on-exec on every open descriptor except the standard three and the
 * listing's own.
 */
#include "platform/media/gst_runtime.h"

#include <gst/gst.h>

#include <mutex>

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>

namespace media
{
void EnsureGstInitialized()
{
    static std::once_flag once;
    // call_once makes concurrent first callers wait until gst_init returns, so none of them goes
    // on with GStreamer half initialised.
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}
void MarkDescriptorsCloseOnExec()
{
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return;
    const int own = dirfd(dir);
    while (dirent* entry = readdir(dir))
    {
        // The entries "." and ".." parse as 0, so the fd <= 2 test skips them together with the
        // standard streams.
        const int fd = std::atoi(entry->d_name);
        if (fd <= 2 || fd == own)
            continue;
        const int flags = fcntl(fd, F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC))
            fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
    closedir(dir);
}
} // namespace media
