// The running processes, read from /proc, and their termination.
#pragma once

#include <string>
#include <vector>

namespace sys
{
struct ProcessEntry
{
    int nPid = 0;
    // The names the process goes by: the base name of its executable file
    // ("dash" for a shell script) and the name the system shows for it (the
    // script's file name for a script, at most 15 characters); a name cut to
    // 15 characters is completed from the start arguments it was cut from.
    // Empty when the executable cannot be read (a kernel thread, a process
    // of another user, one that just ended): such a process is never matched.
    std::vector<std::string> saNames;
    // Real and effective user ids; -1 when they cannot be read.
    long nRealUid = -1;
    long nEffectiveUid = -1;
};

// Every process, by ascending id. False when /proc cannot be read.
bool ListProcesses(std::vector<ProcessEntry>* list);
// Ends the process at once (SIGKILL). 0 or the errno (EPERM, ESRCH, ...).
int TerminateProcess(int pid);
} // namespace sys
