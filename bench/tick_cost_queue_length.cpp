// The time of one OnTimer with 10, 1,000 and 10,000 queued entries (all
// copied and waiting, so every pass scans the whole queue), and how it grows.
#include <chrono>
#include <cstdio>
#include <string>

#include "core/cardovelline_app.h"
#include "queue/queue_entry.h"
#include "engines/graph.h"

int main()
{
    double previous = 0.0;
    for (int n : {10, 1000, 10000})
    {
        CCardovellineApp app;
        app.m_bSocketCreated = true; // no command link: the tick's own work only
        app.m_bTechLogEnable = false;
        app.m_bUseLocalCache = true;
        app.m_eGraphType = GRAPH_NONE;
        for (int i = 0; i < n; ++i)
        {
            CQueue* e = new CQueue;
            e->m_nSequence = i;
            e->m_strPath = "\\\\server\\share\\";
            e->m_strFilename = "clip" + std::to_string(i) + ".mpg";
            e->m_eQueueLevelDesired = QL_COPY;
            e->m_eQueueStatus = QST_COPIED;
            e->m_Expires = app.m_TickTime + 3600;
            app.m_QueueArray.push_back(e);
        }
        const int kTicks = 200;
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kTicks; ++i)
            app.OnTimer();
        const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / kTicks;
        std::printf("%6d entries: %10.1f us per tick", n, us);
        if (previous > 0)
            std::printf("  (x%.1f for x%d entries)", us / previous, n == 1000 ? 100 : 10);
        std::printf("\n");
        previous = us;
    }
    return 0;
}
