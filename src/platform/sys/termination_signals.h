// SIGTERM, SIGINT, SIGHUP and SIGQUIT turned into a readable descriptor, so the
// event loop can end the program in order instead of being killed in the
// middle of a tick.
#pragma once

namespace sys
{
// Installs the handlers (once) and returns the read end of a close-on-exec,
// non-blocking pipe that becomes readable when a termination signal arrives;
// -1 on failure.
int TerminationSignalFd();
// Reads what the handler wrote; returns the signal number, or 0 when none.
int TakeTerminationSignal();
} // namespace sys
