// The running processes, read from /proc, and their termination.
#pragma once

#include <string>
#include <vector>

namespace sys
{
struct ProcessEntry
{
    int nPid = 0;
    // The base name of the process's executable file; "Unknown" when it cannot
    // be read (a process of another user, or one that just ended).
    std::string strName;
};

// Every process, by ascending id. False when /proc cannot be read.
bool ListProcesses(std::vector<ProcessEntry>* list);
// Ends the process at once (SIGKILL). 0 or the errno (EPERM, ESRCH, ...).
int TerminateProcess(int pid);
} // namespace sys
