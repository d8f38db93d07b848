// Starts a helper service (a Python test server) that prints the port it
// listens on as the first line of its standard output, and stops it again.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport
{
// Runs argv (argv[0] is the program's path) and reads its first line; a slow
// start under load gets 30 s. Returns the port (0 on failure) and the
// process id in *pid (-1 when nothing runs).
int StartPortPrintingProcess(const std::vector<std::string>& argv, pid_t* pid);
// Ends the process with SIGTERM and reaps it.
void StopProcess(pid_t pid);
} // namespace testsupport
