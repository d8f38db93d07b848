// Starting programs without waiting, and reaping them.
//
// Children are started with posix_spawn; every descriptor of the server is
// close-on-exec, so a child inherits none of its sockets or files. Each child
// started here is remembered until ReapSpawnedChildren() collects its exit
// status, so none stays a zombie; other children of the process (waited for
// by whoever made them) are left alone, and SIGCHLD keeps its default.
#pragma once

#include <string>
#include <vector>

namespace sys
{
// Starts path with the argument list (args[0] is the program's name as it
// sees it). 0 and *pid on success, else the errno (ENOENT, ENOEXEC, E2BIG,
// ENOMEM, EACCES, ...). The path is used as given (a POSIX path).
int SpawnNoWait(const std::string& path, const std::vector<std::string>& args, int* pid);
// Collects every remembered child that has ended; returns how many.
int ReapSpawnedChildren();
// Children started here and not yet reaped.
int SpawnedChildrenRunning();
} // namespace sys
