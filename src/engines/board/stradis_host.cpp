/*
 * Holds the registered host under a mutex and falls back to a default that keeps every interface
 * default. StradisTechLogFromAnyThread writes while holding the lock, so SetStradisHost(nullptr)
 * waits for that write to finish.
 */
#include "engines/board/stradis_host.h"

#include "engines/board/stradis_log.h"

#include <cstdarg>
#include <mutex>

namespace
{
class CDefaultStradisHost : public IStradisHost
{
};

std::mutex g_HostMutex;
IStradisHost* g_pHost = nullptr;
CDefaultStradisHost g_DefaultHost;
} // namespace

void SetStradisHost(IStradisHost* pHost)
{
    std::lock_guard<std::mutex> lock(g_HostMutex);
    g_pHost = pHost;
}

IStradisHost& StradisHost()
{
    std::lock_guard<std::mutex> lock(g_HostMutex);
    return g_pHost ? *g_pHost : static_cast<IStradisHost&>(g_DefaultHost);
}

void StradisTechLogFromAnyThread(const std::string& note)
{
    std::lock_guard<std::mutex> lock(g_HostMutex);
    // Without a registered host the note is dropped, as the default would write nothing.
    if (g_pHost)
        g_pHost->WriteTechLog(note);
}

void StradisLog(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const std::string note = StrFormatV(fmt, args);
    va_end(args);
    StradisHost().WriteTechLog(note);
}
