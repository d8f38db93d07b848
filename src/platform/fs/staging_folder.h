// The private staging folder of this process and the clean-up of folders
// that earlier processes left behind (a process that ended abruptly, or
// abandoned a copy worker at shutdown, keeps its staging copies there).
#pragma once

#include <string>

namespace fsys
{
// A folder only this user can enter, made once per process with mkdtemp
// under $TMPDIR (or /tmp) and named after the process id; staging copies
// live there. The process holds a lock on it while it runs. "" when it
// cannot be made.
std::string PrivateStagingFolder();

// Removes the staging folders (and the files in them) of this user that no
// live process holds (a second server sharing the folder keeps its own).
// Returns how many folders went.
int RemoveAbandonedStagingFolders();
} // namespace fsys
