#include "core/expiry_sweep.h"

#include "core/queue_entry.h"

#include <algorithm>

bool ExpiredEntryMayGo(const CQueue& e, std::time_t tickTime)
{
    if (!(e.m_Expires < tickTime))
        return false;
    const int32_t level = e.m_eQueueLevelDesired, status = e.m_eQueueStatus;
    return level <= QL_QUEUE || (level == QL_COPY && status >= QST_COPIED) ||
           (level == QL_BUFFER && status > QST_PAUSED) || status >= QST_DONE;
}

void SweepExpiredEntries(std::vector<CQueue*>& queue, const std::vector<const CQueue*>& slots,
                         std::time_t tickTime)
{
    for (size_t i = queue.size(); i-- > 0;)
    {
        CQueue* e = queue[i];
        // An entry whose copy worker still runs is never freed under it.
        if (!ExpiredEntryMayGo(*e, tickTime) || std::find(slots.begin(), slots.end(), e) != slots.end() ||
            e->m_CopyJob.IsBusy())
            continue;
        queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(i));
        delete e;
    }
}
