// The tick's expiry sweep: queue entries whose expiry time has passed and
// that are finished with (or never asked for more than queueing) are deleted,
// unless a slot still holds them. No reply is sent.
#pragma once

#include <ctime>
#include <vector>

class CQueue;

// Whether an entry's level and status let it go once expired.
bool ExpiredEntryMayGo(const CQueue& entry, std::time_t tickTime);

// Walks the queue from the last entry to the first; deletes and removes every
// entry that may go and that none of the slots holds.
void SweepExpiredEntries(std::vector<CQueue*>& queue, const std::vector<const CQueue*>& slots,
                         std::time_t tickTime);
