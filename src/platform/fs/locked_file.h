// Files that another process may share a folder with (a second server on the
// same cache): the writer of a temporary holds an exclusive flock on it while
// it writes, and a clean-up removes only what no live process holds. A
// process that ends, however it ends, lets go of its locks.
#pragma once

#include "platform/fs/held_descriptor.h"

#include <string>

namespace fsys
{
// Creates a new file (never through an existing name or a planted link) with
// kNewFileMode, opened for reading and writing, and locks it. False with
// errno set when the name exists or the lock is taken.
bool CreateLockedFile(const std::string& name, HeldDescriptor* held);

// Removes a file (or a link) no process holds a lock on; the lock is taken
// first and kept while the name goes, so a writer never loses its file.
// False, with errno EWOULDBLOCK, while a live writer holds it.
bool RemoveUnlockedFile(const std::string& name);

// Takes a lock on an open descriptor of a file or folder without waiting;
// false (EWOULDBLOCK) when another open holds it.
bool TryLockDescriptor(int fd);
} // namespace fsys
