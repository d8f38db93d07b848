// Where a name really leads: ".." segments and symbolic links resolved, so a
// name can be checked against the folders it may use.
#pragma once

#include <string>

namespace fsys
{
// The absolute Linux path a Windows-style or POSIX name leads to: relative
// names start at the working folder, "." and ".." segments are resolved, and
// every symbolic link of the part that exists is followed (the part that does
// not exist yet is kept as written). "" for an unmapped drive or share.
std::string ResolvedPath(const std::string& name);
// The resolved path lies inside the folder (itself resolved), or is it.
bool IsInsideFolder(const std::string& resolvedPath, const std::string& folder);
} // namespace fsys
