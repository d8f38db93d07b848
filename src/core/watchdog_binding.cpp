/*
 * Loads libtessifar.so and keeps its open, set and close timer entries; each wrapper does nothing,
 * or returns 0, until the load succeeded.
 */
#include "core/watchdog_binding.h"

bool CWatchdogBinding::LoadWatchdogLibrary()
{
    if (IsBound())
        return true;
    if (!m_library.Load(kLibraryFile, "CARDOVELLINE_LIB_DIR"))
        return false;
    auto open = reinterpret_cast<OpenFn>(m_library.Symbol("Tessifar_OpenTimer"));
    // Each lookup runs only if the one before succeeded; the two process entries are checked for
    // presence but not kept.
    auto set = open ? reinterpret_cast<SetFn>(m_library.Symbol("Tessifar_SetTimer")) : nullptr;
    auto close = set ? reinterpret_cast<CloseFn>(m_library.Symbol("Tessifar_CloseTimer")) : nullptr;
    bool others = close && m_library.Symbol("Tessifar_CreateProcess") &&
                  m_library.Symbol("Tessifar_TerminateProcess");
    if (!others)
        return false;
    // All three are stored together, open last; IsBound tests open.
    m_pfnSet = set;
    m_pfnClose = close;
    m_pfnOpen = open;
    return true;
}

int32_t CWatchdogBinding::WatchdogOpenTimer(int32_t processId, const char* name)
{
    return m_pfnOpen ? m_pfnOpen(processId, name) : 0;
}

void CWatchdogBinding::WatchdogSetTimer(int32_t handle, int32_t seconds)
{
    if (m_pfnSet)
        m_pfnSet(handle, seconds);
}

void CWatchdogBinding::WatchdogCloseTimer(int32_t handle)
{
    if (m_pfnClose)
        m_pfnClose(handle);
}
