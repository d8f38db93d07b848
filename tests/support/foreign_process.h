// A process of another user for the tests of what the server may end: a copy
// of sleep started as user and group 65534 (needs root).
#pragma once

#include <string>
#include <sys/types.h>

namespace testsupport
{
// Starts `program` with the argument "60" as user and group 65534; the
// child's pid, or -1 when it could not be started.
pid_t StartAsNobody(const std::string& program);
// Waits, at most timeoutMs, until /proc shows `pid` running a program whose
// file name is `name`.
bool WaitUntilRunning(pid_t pid, const std::string& name, int timeoutMs = 5000);
} // namespace testsupport
