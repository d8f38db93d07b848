// Emulation of Windows share modes between the files this process holds open.
// Each open registers its access and the sharing it allows, keyed by the
// file's device and inode; an open whose access or sharing conflicts with an
// existing one is refused.
#pragma once

#include <cstdint>
#include <sys/types.h>

namespace fsys
{
// Registers an open of (dev, ino) with the given open flags. Returns a
// non-zero id, or 0 when a share mode conflicts.
uint64_t RegisterOpen(dev_t dev, ino_t ino, unsigned flags);
void UnregisterOpen(uint64_t id);
} // namespace fsys
