// Binding of the outside watchdog library. Start-up opens a timer in it, the
// tick re-arms the timer (the kick) and shutdown closes it. The library is
// loaded from the program's folder (or $CARDOVELLINE_LIB_DIR).
#pragma once

#include "platform/sys/shared_library.h"

#include <cstdint>

class CWatchdogBinding
{
public:
    static constexpr const char* kLibraryFile = "libtessifar.so";

    // True when the library and all five entry points were found.
    bool LoadWatchdogLibrary();
    bool IsBound() const { return m_pfnOpen != nullptr; }
    // Only valid when bound.
    int32_t WatchdogOpenTimer(int32_t processId, const char* name);
    void WatchdogSetTimer(int32_t handle, int32_t seconds);
    void WatchdogCloseTimer(int32_t handle);

private:
    using OpenFn = int32_t (*)(int32_t, const char*);
    using SetFn = int32_t (*)(int32_t, int32_t);
    using CloseFn = int32_t (*)(int32_t);

    sys::CSharedLibrary m_library;
    OpenFn m_pfnOpen = nullptr;
    SetFn m_pfnSet = nullptr;
    CloseFn m_pfnClose = nullptr;
};
