// The library is entered on one handle by one thread at a time. Every call
// that takes a handle passes this gate first, before the emulation's lock
// (a thread waiting for that lock is inside its call too): a second thread
// inside a call on a handle that another thread is inside a call on is
// reported on standard error, counted, and its call fails with
// kErrHandleBusy. The thread already inside may enter again (a callback
// that calls back in).
#pragma once

#include "engines/board/stradis_decoder_api.h"

#include <array>
#include <cstdint>
#include <initializer_list>

class HandleGate
{
public:
    // Handles of 0 are no handles and are left out.
    HandleGate(const char* pszFunction, std::initializer_list<StradisHandle> handles);
    ~HandleGate();
    HandleGate(const HandleGate&) = delete;
    HandleGate& operator=(const HandleGate&) = delete;
    // False when another thread was inside a call on one of the handles.
    explicit operator bool() const { return m_bEntered; }

private:
    std::array<StradisHandle, 2> m_Handles{};
    bool m_bEntered = false;
};

// Calls refused since the last reset.
int32_t HandleGateConflicts();
void ResetHandleGateConflicts();
