/*
 * Counts TIME_WAIT sockets from the kernel's /proc/net tables and waits, checking every half
 * second, until they hold at most a third of the ephemeral port range.
 */
#include "support/local_ports.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace testsupport
{
namespace
{
int CountInTable(const char* path)
{
    std::ifstream table(path);
    std::string line;
    std::getline(table, line); // heading
    int n = 0;
    while (std::getline(table, line))
    {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        // The fourth field is the connection state, and only rows in state 06 are counted.
        if (fields >> slot >> local >> remote >> state && state == "06")
            ++n;
    }
    return n;
}

int EphemeralPortCount()
{
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    int low = 0, high = 0;
    // A range of 40000 to 49999 gives 10000 ports and so a drain limit of 3333; an unreadable or
    // inverted range falls back to the fixed count.
    if (range >> low >> high && high > low)
        return high - low + 1;
    return 28232; // the kernel's default range
}
} // namespace

int CountTimeWaitConnections()
{
    return CountInTable("/proc/net/tcp") + CountInTable("/proc/net/tcp6");
}

bool WaitForLocalPortsToDrain(int boundMs)
{
    const int limit = EphemeralPortCount() / 3;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (CountTimeWaitConnections() > limit)
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    return true;
}
} // namespace testsupport
