// The tick's expiry sweep: queue entries whose expiry time has passed and
// that are finished with (or never asked for more than queueing) are deleted,
// unless they are still in use. No reply is sent.
#pragma once

#include <ctime>
#include <functional>
#include <vector>

class CQueue;

// Whether an entry's level and status let it go once expired.
bool ExpiredEntryMayGo(const CQueue& entry, std::time_t tickTime);

// Walks the queue from the last entry to the first; deletes and removes every
// entry that may go and that mayDelete lets go (no slot holds it, no copy
// worker runs on it).
void SweepExpiredEntries(std::vector<CQueue*>& queue, std::time_t tickTime,
                         const std::function<bool(const CQueue*)>& mayDelete);
