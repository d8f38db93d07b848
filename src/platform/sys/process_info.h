// Facts about the running process.
#pragma once

#include <string>

namespace sys
{
int CurrentProcessId();
// The user id the process acts as (its effective user id).
long EffectiveUserId();
// The whole current working folder (no length limit), or "" when it cannot be read.
std::string WorkingFolder();
} // namespace sys
