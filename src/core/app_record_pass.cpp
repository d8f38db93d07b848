// The record pass: starts the first waiting record request whose start time
// has come on its engine. Neither engine records, so each such request ends
// in one R0 line with the engine's text (or a clear one when the engine gave
// none), the entry at QST_ERROR and the record slot free for the next.
#include "core/cardovelline_app.h"
#include "core/queue_entry.h"
#include "platform/sys/str_format.h"

#include <exception>

void CCardovellineApp::ProcessRecordQueue()
{
    if (!m_pRecordQueueEntry)
    {
        for (CQueue* e : m_QueueArray)
        {
            const eQueueLevel level = e->m_eQueueLevelDesired;
            if (level != QL_RECORD_BUFFER && level != QL_RECORD && level != QL_RECORD_STOP)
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
        std::string message;
        if (!graph || !graph->Record(e, &message))
        {
            if (!graph)
                message = "Error. No play-out engine for this graph kind.";
            else if (message.empty())
                message = "Error. Recording is not supported by this play-out engine.";
            SendStatusLine(e, "R0", message, true);
            e->m_eQueueStatus = QST_ERROR;
            m_pRecordQueueEntry = nullptr;
        }
    }
    catch (const std::exception& ex)
    {
        WriteTechLog(StrFormat("CCardovellineApp::ProcessRecordQueue: %s", ex.what()));
    }
}
