// Stand-in for the outside watchdog library. It keeps its timers in memory
// and records every call, one line each, in the file named by
// $TESSIFAR_STANDIN_LOG (when set): "open <pid> <name> -> <handle>",
// "set <handle> <seconds>", "close <handle>".
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

namespace
{
std::mutex g_mutex;
std::map<int, int> g_timers; // handle -> timeout in seconds
int g_nextHandle = 1;

__attribute__((format(printf, 1, 2))) void Record(const char* fmt, ...)
{
    const char* path = std::getenv("TESSIFAR_STANDIN_LOG");
    if (!path || !*path)
        return;
    FILE* f = std::fopen(path, "ae");
    if (!f)
        return;
    va_list args;
    va_start(args, fmt);
    std::vfprintf(f, fmt, args);
    va_end(args);
    std::fputc('\n', f);
    std::fclose(f);
}
} // namespace

extern "C" {
__attribute__((visibility("default"))) int Tessifar_OpenTimer(int processId, const char* name)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    int handle = g_nextHandle++;
    g_timers[handle] = 0;
    Record("open %d %s -> %d", processId, name ? name : "", handle);
    return handle;
}

__attribute__((visibility("default"))) int Tessifar_SetTimer(int handle, int seconds)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_timers.find(handle);
    if (it == g_timers.end())
        return 0;
    it->second = seconds;
    Record("set %d %d", handle, seconds);
    return 1;
}

__attribute__((visibility("default"))) int Tessifar_CloseTimer(int handle)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    bool known = g_timers.erase(handle) == 1;
    Record("close %d", handle);
    return known ? 1 : 0;
}

// Present for the binding, never called by the server.
__attribute__((visibility("default"))) int Tessifar_CreateProcess(const char*) { return 0; }
__attribute__((visibility("default"))) int Tessifar_TerminateProcess(int) { return 0; }
}
