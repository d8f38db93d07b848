// Folder creation and file status on the local file system (Linux paths).
#pragma once

#include <ctime>
#include <string>

namespace fsys
{
// Creates a folder with every missing level (mode 0755); true when it exists afterwards.
bool CreateFolderTree(const std::string& nativePath);
// The last-write time of a file; false when it cannot be read.
bool GetLastWriteTime(const std::string& nativePath, std::time_t& t);
} // namespace fsys
