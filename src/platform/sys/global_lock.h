// The process-wide re-entrant lock that guards the recording of command lines,
// the history, the engine steps of the passes and the window's copy of the
// history. Lock order: global, then log, then send.
#pragma once

#include <mutex>

namespace sys
{
std::recursive_mutex& GlobalLock();
} // namespace sys
