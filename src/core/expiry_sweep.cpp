/*
 * Deletes queue entries whose expiry has passed, whose desired level and status allow removal, and
 * that the caller's predicate releases. Each such entry is erased from the vector and freed.
 */
#include "core/expiry_sweep.h"

#include "queue/queue_entry.h"

bool ExpiredEntryMayGo(const CQueue& e, std::time_t tickTime)
{
    if (!(e.m_Expires < tickTime))
        return false;
    const int32_t level = e.m_eQueueLevelDesired, status = e.m_eQueueStatus;
    return level <= QL_QUEUE || (level == QL_COPY && status >= QST_COPIED) ||
           (level == QL_BUFFER && status > QST_PAUSED) || status >= QST_DONE;
}

void SweepExpiredEntries(std::vector<CQueue*>& queue, std::time_t tickTime,
                         const std::function<bool(const CQueue*)>& mayDelete)
{
    // Walking from the back keeps the indexes still to visit valid after each erase.
    for (size_t i = queue.size(); i-- > 0;)
    {
        CQueue* e = queue[i];
        if (!ExpiredEntryMayGo(*e, tickTime) || !mayDelete(e))
            continue;
        queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(i));
        delete e;
    }
}
