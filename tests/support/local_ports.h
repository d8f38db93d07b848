// The machine's free local ports are shared by every test that runs at once.
// A closed TCP connection keeps its port for a minute (TIME_WAIT), and an FTP
// lock race opens thousands of connections: one started while the last
// race's ports are still held can find none free ("Address already in use").
#pragma once

namespace testsupport
{
// Connections of this machine in TIME_WAIT (IPv4 and IPv6).
int CountTimeWaitConnections();

// Waits, at most boundMs, until no more than a third of the ephemeral port
// range is held in TIME_WAIT. True when that is so.
bool WaitForLocalPortsToDrain(int boundMs = 75000);
} // namespace testsupport
