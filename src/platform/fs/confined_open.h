// Opening a name only inside given folders, decided on the file actually
// opened: the name is resolved beneath a descriptor of the folder, in one
// step with the open, so neither a ".." behind a link nor a folder swapped
// for a link between a check and a use leads out of it.
#pragma once

#include "platform/fs/held_descriptor.h"

#include <cerrno>
#include <string>
#include <vector>

namespace fsys
{
// Error code of a name that leads out of the folders it must stay in (a
// "..", an absolute link or a link through /proc on the way).
constexpr int kOutsideFolders = EXDEV;

// What a confined open is for.
enum class ConfinedKind
{
    ReadFile, // a regular file, opened for reading (never a device, FIFO or socket)
    Folder,   // a folder, held to create and rename names inside it
};

// Opens `relative` beneath the folder of rootFd: "..", links and "." are
// resolved, but never above that folder, and links through /proc are
// refused. Uses openat2 (RESOLVE_BENEATH); where the kernel lacks it, walks
// component by component (OpenBeneathByWalk). -1 with errno on failure.
int OpenBeneath(int rootFd, const std::string& relative, ConfinedKind kind);
// The component-by-component walk with O_PATH|O_NOFOLLOW, same rules.
int OpenBeneathByWalk(int rootFd, const std::string& relative, ConfinedKind kind);

// Opens a Windows-style or POSIX name (relative names start at the working
// folder) inside one of the folders (Windows-style or POSIX): the folder the
// name is written under is opened as it is, the rest of the name beneath it.
// A read must find a regular file (kNotRegularFile otherwise). False with
// *error set: ENOENT for a missing file or an unmapped drive or share,
// kOutsideFolders for a name that leads out of every folder.
bool OpenInsideFolders(const std::string& name, const std::vector<std::string>& folders, ConfinedKind kind,
                       HeldDescriptor* held, int* error);
// A name under a folder this process holds, "/proc/self/fd/<n>/<rest>"
// (HeldDescriptor::Path() plus a name): the folder's descriptor and the rest.
bool SplitHeldFolderName(const std::string& path, int* folderFd, std::string* rest);
// Opens a file for reading. A name under a held folder is opened beneath
// that folder (a link planted at its last part cannot lead out), any other
// name as it is; either way only a regular file is taken. -1 with errno.
int OpenForReading(const std::string& path);
} // namespace fsys
