// A descriptor this process holds open, closed with the object. Its path
// under /proc/self/fd leads to the very file (or folder) it holds, whatever
// happens to the name it was opened by, so a reader that takes names can be
// given the file that was checked rather than a name that may change.
#pragma once

#include <string>

namespace fsys
{
class HeldDescriptor
{
public:
    HeldDescriptor() = default;
    explicit HeldDescriptor(int fd) : m_fd(fd) {}
    ~HeldDescriptor() { Reset(); }
    HeldDescriptor(HeldDescriptor&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    HeldDescriptor& operator=(HeldDescriptor&& other) noexcept;
    HeldDescriptor(const HeldDescriptor&) = delete;
    HeldDescriptor& operator=(const HeldDescriptor&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    // "/proc/self/fd/<n>"; "" when nothing is held.
    std::string Path() const;
    // Closes what is held (nothing when nothing is).
    void Reset(int fd = -1);

private:
    int m_fd = -1;
};

// Holds the folder `path` names (a name under a held folder too) with a
// descriptor of its own: the folder stays reachable under the result's Path()
// whatever happens to the name or to the descriptor it was reached through.
// Nothing is held when the folder cannot be opened.
HeldDescriptor HoldFolder(const std::string& path);
} // namespace fsys
