/*
 * Keeps the set of failing step names behind one mutex, loaded lazily from the environment
 * variable on first use. Per-step call counters beside it serve the "Step@N" form and are reset
 * whenever the set changes. The state-change limit is a separate atomic outside the lock.
 */
#include "platform/media/failure_hooks.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <map>
#include <set>
#include <sstream>

namespace media
{
namespace
{
std::mutex g_mutex;
std::set<std::string>* g_pSteps = nullptr;
std::map<std::string, int>* g_pCalls = nullptr; // calls of each step since the hooks last changed
std::atomic<int> g_nLimitMs{20000};

// Call only with g_mutex held. The environment is read on the first call only, and empty names
// such as those from ",," are dropped.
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
    std::set<std::string>& steps = Steps();
    // While nothing is set, calls are not counted, so counting starts only once some step is set.
    if (steps.empty())
        return false;
    if (steps.count(step))
        return true;
    if (!g_pCalls)
        g_pCalls = new std::map<std::string, int>;
    // A plain name returns before counting. With "Connect@3" set, only the third Connect call
    // since the last change fails.
    const int n = ++(*g_pCalls)[step];
    return steps.count(std::string(step) + "@" + std::to_string(n)) != 0;
}

void SetFailingStep(const std::string& step, bool fail)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (fail)
        Steps().insert(step);
    else
        Steps().erase(step);
    if (g_pCalls)
        g_pCalls->clear();
}

void ClearFailingSteps()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Steps().clear();
    if (g_pCalls)
        g_pCalls->clear();
}

void SetStateChangeLimitMs(int ms) { g_nLimitMs = ms; }
int StateChangeLimitMs() { return g_nLimitMs; }
} // namespace media
