// The queue entry's engine: made from the graph kind through the factory and
// freed with the entry. Kept here, above the engines, so the entry itself
// includes nothing from the floors that use it.
#include "queue/queue_entry.h"

#include "engines/graph.h"
#include "engines/graph_factory.h"

CQueue::~CQueue()
{
    // The job's own destructor would join too, but only after the engine went;
    // stop the worker first so nothing it might reach is freed under it.
    m_CopyJob.AbortAndJoin();
    m_pGraph.reset();
}

CGraph* CQueue::GetGraph(int nGraphKind)
{
    if (!m_pGraph)
    {
        m_pGraph = CreateGraphForKind(nGraphKind);
        if (m_pGraph)
            m_nGraphKind = nGraphKind;
    }
    return m_pGraph.get();
}

void CQueue::AttachGraph(std::unique_ptr<CGraph> pGraph, int nGraphKind)
{
    m_pGraph = std::move(pGraph);
    m_nGraphKind = m_pGraph ? nGraphKind : -1;
}
