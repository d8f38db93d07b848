// Translation of the Windows-style names that clients and settings use into
// Linux paths. "\" becomes "/", doubled separators collapse (except a leading
// UNC pair), and a drive letter or a UNC share prefix is replaced by the
// folder the [Path Mapping] settings section gives for it. An absolute POSIX
// path is used as it is. A drive or share with no mapping does not exist.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace fsys
{
// One mapping: a prefix such as "X:" or "\\server\share" and its Linux folder.
using PathMapping = std::pair<std::string, std::string>;

// Replaces the process-wide mapping table (thread-safe).
void SetPathMappings(const std::vector<PathMapping>& mappings);

// The Linux folders of the mapping table, in its order.
std::vector<std::string> MappedFolders();

// The Linux path for a name, or "" when its drive or share is not mapped.
// Relative names stay relative, with "/" separators.
std::string ToNativePath(const std::string& name);
} // namespace fsys
