// A small tmpfs mounted on a folder for one test (full-disk and read-only
// cases), unmounted when it goes out of scope. Mounting needs privileges the
// test machine may not give: callers skip when Mounted() is false.
#pragma once

#include <string>
#include <sys/mount.h>
#include <sys/stat.h>

namespace testsupport
{
class SmallMount
{
public:
    SmallMount(const std::string& folder, const char* options) : m_strFolder(folder)
    {
        mkdir(folder.c_str(), 0755);
        m_bMounted = mount("tmpfs", folder.c_str(), "tmpfs", 0, options) == 0;
    }
    ~SmallMount()
    {
        if (m_bMounted)
            umount2(m_strFolder.c_str(), MNT_DETACH);
    }
    SmallMount(const SmallMount&) = delete;
    SmallMount& operator=(const SmallMount&) = delete;

    bool Mounted() const { return m_bMounted; }
    // Remounts read-only; false when that was refused (the mount stays, and
    // is still unmounted at the end).
    bool MakeReadOnly()
    {
        return m_bMounted &&
               mount("tmpfs", m_strFolder.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    std::string m_strFolder;
    bool m_bMounted = false;
};
} // namespace testsupport
