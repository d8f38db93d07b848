// What the operator's commands need of the application: the local sequence
// numbers, the command list their lines join, the channel a stop names, and
// Reset, which acts on the queue directly.
#include "core/cardovelline_app.h"

#include "core/command_socket.h"
#include "queue/queue_entry.h"
#include "engines/graph_factory.h"

int32_t CCardovellineApp::TakeLocalSequence() { return m_nNextLocalSequence++; }

void CCardovellineApp::AppendLocalCommand(const std::string& line)
{
    // Before the first tick there is no command socket yet: the line waits
    // and joins the command list when the socket is made.
    if (m_pSocket)
        m_pSocket->m_saCommandList.push_back(line);
    else
        m_saEarlyLocalCommands.push_back(line);
}

namespace
{
// How long Reset waits for the copy workers it stopped.
constexpr int kResetWorkerWaitMs = 2000;
} // namespace

int32_t CCardovellineApp::StopChannel() const
{
    for (const CQueue* pEntry : {m_pPlayQueueEntry, m_pBufferQueueEntry, m_pCopyQueueEntry, m_pBackgroundCopyQueueEntry})
        if (pEntry)
            return pEntry->m_nChannel;
    return 0;
}

void CCardovellineApp::ResetQueue()
{
    CleanupPlay(&m_pPlayQueueEntry, "stopping play");
    CleanupPlay(&m_pBufferQueueEntry, "stopping play");
    // No entry goes while a copy worker still runs on it: one that has not
    // ended within the wait keeps its entry and its lane.
    AbortCopyWorkers(kResetWorkerWaitMs);
    m_pBufferQueueEntry = m_pPlayQueueEntry = m_pRecordQueueEntry = m_pLastFrameQueueEntry = nullptr;
    for (CQueue** ppLane : {&m_pCopyQueueEntry, &m_pBackgroundCopyQueueEntry})
        if (*ppLane && !(*ppLane)->m_CopyJob.IsBusy())
            *ppLane = nullptr;
    for (size_t i = m_QueueArray.size(); i-- > 0;)
    {
        CQueue* pEntry = m_QueueArray[i];
        if (pEntry->m_CopyJob.IsBusy())
            continue;
        m_QueueArray.erase(m_QueueArray.begin() + static_cast<std::ptrdiff_t>(i));
        delete pEntry;
    }
    m_strCaption.clear();
    if (m_eGraphType == GRAPH_STRADIS)
    {
        // Closes and re-opens the decoder board.
        if (auto pGraph = CreateGraphForKind(GRAPH_STRADIS))
            pGraph->GlobalDeInit();
        if (auto pGraph = CreateGraphForKind(GRAPH_STRADIS))
            pGraph->GlobalInit();
    }
    WriteDayLog("Reset Complete");
}
