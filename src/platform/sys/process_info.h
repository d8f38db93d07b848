// Facts about the running process.
#pragma once

#include <string>

namespace sys
{
int CurrentProcessId();
// The whole current working folder (no length limit), or "" when it cannot be read.
std::string WorkingFolder();
} // namespace sys
