/*
 * Owns one descriptor: Reset closes it before taking another, and moves hand it over and leave the
 * source empty. HoldFolder opens a folder with O_PATH, whose descriptor serves as a base and
 * through its /proc path.
 */
#include "platform/fs/held_descriptor.h"

#include <fcntl.h>
#include <unistd.h>

namespace fsys
{
HeldDescriptor& HeldDescriptor::operator=(HeldDescriptor&& other) noexcept
{
    if (this != &other)
    {
        // Reset closes what this object held before it takes the other's descriptor.
        Reset(other.m_fd);
        other.m_fd = -1;
    }
    return *this;
}

std::string HeldDescriptor::Path() const
{
    return m_fd < 0 ? std::string() : "/proc/self/fd/" + std::to_string(m_fd);
}

void HeldDescriptor::Reset(int fd)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

HeldDescriptor HoldFolder(const std::string& path)
{
    return HeldDescriptor(::open(path.empty() ? "." : path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}
} // namespace fsys
