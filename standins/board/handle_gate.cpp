/*
 * Keeps one process-wide table mapping each handle to the thread inside a call on it and that
 * thread's nesting depth. The constructor checks every given handle before entering any, so a
 * refused call leaves the table untouched. The destructor leaves only what its constructor
 * entered.
 */
#include "handle_gate.h"

#include "board_emulation.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

namespace
{
struct Inside
{
    std::thread::id thread;
    // Nesting count of the owning thread; the entry is erased when it falls to 0.
    int depth = 0;
    const char* pszFunction = "";
};

std::mutex g_Mutex;
std::map<StradisHandle, Inside> g_Inside;
std::atomic<int32_t> g_nConflicts{0};
} // namespace

HandleGate::HandleGate(const char* pszFunction, std::initializer_list<StradisHandle> handles)
{
    std::lock_guard<std::mutex> lock(g_Mutex);
    const std::thread::id me = std::this_thread::get_id();
    size_t n = 0;
    for (StradisHandle h : handles)
    {
        // Zero handles, and any beyond the two slots, are skipped.
        if (h == 0 || n == m_Handles.size())
            continue;
        const auto it = g_Inside.find(h);
        if (it != g_Inside.end() && it->second.thread != me)
        {
            ++g_nConflicts;
            std::fprintf(stderr,
                         "emulated board: two threads inside calls on handle %u at once: %s while another thread is "
                         "inside %s\n",
                         h, pszFunction, it->second.pszFunction);
            std::fflush(stderr);
            SetLastBoardError(kErrHandleBusy);
            return;
        }
        m_Handles[n++] = h;
    }
    for (StradisHandle h : m_Handles)
        if (h != 0)
        {
            Inside& in = g_Inside[h];
            // Only the outermost entry records the thread and the function that later conflict
            // reports name.
            if (in.depth++ == 0)
            {
                in.thread = me;
                in.pszFunction = pszFunction;
            }
        }
    m_bEntered = true;
}

HandleGate::~HandleGate()
{
    // A refused gate entered nothing, so it has nothing to leave.
    if (!m_bEntered)
        return;
    std::lock_guard<std::mutex> lock(g_Mutex);
    for (StradisHandle h : m_Handles)
        if (h != 0)
        {
            const auto it = g_Inside.find(h);
            if (it != g_Inside.end() && --it->second.depth == 0)
                g_Inside.erase(it);
        }
}

int32_t HandleGateConflicts() { return g_nConflicts; }

void ResetHandleGateConflicts() { g_nConflicts = 0; }
