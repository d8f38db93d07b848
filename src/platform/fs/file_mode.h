// Permission bits of files the server writes for the system to run.
#pragma once

#include <string>

namespace fsys
{
// Makes the file runnable by its owner and group (mode 0750). The name may be Windows-style. False
// when the mode cannot be set.
bool MakeExecutable(const std::string& name);
} // namespace fsys
