// Permission bits of files the server writes for the system to run.
#pragma once

#include <string>

namespace fsys
{
// Makes the file runnable by its owner and group (mode 0750). The name may be Windows-style. False
// when the mode cannot be set.
bool MakeExecutable(const std::string& name);
// Gives the file `to` the permission bits of the file `from` (names may be
// Windows-style), so a file rewritten through a side copy keeps its mode.
// False when either file cannot be reached or the mode cannot be set.
bool CopyPermissions(const std::string& from, const std::string& to);
} // namespace fsys
