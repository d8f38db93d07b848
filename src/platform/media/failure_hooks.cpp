#include "platform/media/failure_hooks.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <set>
#include <sstream>

namespace media
{
namespace
{
std::mutex g_mutex;
std::set<std::string>* g_pSteps = nullptr;
std::atomic<int> g_nLimitMs{20000};

std::set<std::string>& Steps()
{
    if (!g_pSteps)
    {
        g_pSteps = new std::set<std::string>;
        if (const char* env = std::getenv("CARDOVELLINE_MEDIA_FAIL"))
        {
            std::stringstream ss(env);
            std::string name;
            while (std::getline(ss, name, ','))
                if (!name.empty())
                    g_pSteps->insert(name);
        }
    }
    return *g_pSteps;
}
} // namespace

bool ShouldFail(const char* step)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return Steps().count(step) != 0;
}

void SetFailingStep(const std::string& step, bool fail)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (fail)
        Steps().insert(step);
    else
        Steps().erase(step);
}

void ClearFailingSteps()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Steps().clear();
}

void SetStateChangeLimitMs(int ms) { g_nLimitMs = ms; }
int StateChangeLimitMs() { return g_nLimitMs; }
} // namespace media
