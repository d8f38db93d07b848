/*
 * Keeps the one registered host in an atomic pointer, null until SetDirectXHost runs.
 */
#include "engines/media_graph/directx_host.h"

#include <atomic>

namespace
{
std::atomic<IDirectXHost*> g_pHost{nullptr};
}

void SetDirectXHost(IDirectXHost* pHost) { g_pHost = pHost; }
IDirectXHost* GetDirectXHost() { return g_pHost; }
