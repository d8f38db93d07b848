// The record pass: starts the first waiting record request whose start time
// has come on its engine, and calls the engine once per tick while it
// records. Neither engine of the running system records, so each such
// request ends in one R0 line with the engine's text (or a clear one when the
// engine gave none), the entry at QST_ERROR and the record slot free for the
// next. With an engine that records: R1 "Started recording." when it starts;
// a recording stopped by its stop time or by a RecordStop request gets
// level RecordStop (the copy pass then copies it out) and R1 "Successfully
// stopped the current Record."; a failure cleans the engine's graph up.
#include "core/cardovelline_app.h"
#include "queue/queue_entry.h"
#include "core/status_date_time.h"
#include "platform/sys/str_format.h"
#include "engines/graph.h"

#include <exception>

void CCardovellineApp::ProcessRecordQueue()
{
    if (!m_pRecordQueueEntry)
    {
        for (CQueue* e : m_QueueArray)
        {
            const eQueueLevel level = e->m_eQueueLevelDesired;
            // A RecordStop request stops a recording; it never starts one.
            if (level != QL_RECORD_BUFFER && level != QL_RECORD)
                continue;
            if (e->m_eQueueStatus != QST_IN_QUEUE)
                continue;
            const int64_t since = m_n64MsSinceMidnight - e->m_n64StartTimeMS;
            if (e->m_n64StartTimeMS != 0 && !(since >= 0 && since < INT64_C(21600000)))
                continue;
            m_pRecordQueueEntry = e;
            break;
        }
    }
    if (!m_pRecordQueueEntry)
        return;
    try
    {
        std::lock_guard<std::recursive_mutex> lock(GlobalLock());
        CQueue* e = m_pRecordQueueEntry;
        CGraph* graph = e->GetGraph(m_eGraphType);
        const int32_t before = e->m_eQueueStatus;
        std::string message;
        if (!graph || !graph->Record(e, &message))
        {
            if (!graph)
                message = "Error. No play-out engine for this graph kind.";
            else if (message.empty())
                message = "Error. Recording is not supported by this play-out engine.";
            // Whatever the engine made (devices open, a partial file) goes.
            if (graph)
                CleanupRecord(&m_pRecordQueueEntry, "recording");
            SendStatusLine(e, "R0", message, true);
            e->m_eQueueStatus = QST_ERROR;
            m_pRecordQueueEntry = nullptr;
            return;
        }
        if (before == QST_IN_QUEUE && e->m_eQueueStatus == QST_RECORDING)
            SendStatusLine(e, "R1", "Started recording.", true);
        else if (before == QST_RECORDING && e->m_eQueueStatus == QST_RECORD_STOPPED)
        {
            m_strLastRecordedFile = e->m_strFilename;
            m_strLastRecordedTime = StatusDateTimeText(m_TickTime);
            e->m_eQueueLevelDesired = QL_RECORD_STOP;
            SendStatusLine(e, "R1", "Successfully stopped the current Record.", true);
        }
    }
    catch (const std::exception& ex)
    {
        WriteTechLog(StrFormat("CCardovellineApp::ProcessRecordQueue: %s", ex.what()));
    }
}
