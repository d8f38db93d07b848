#include "queue/queue_entry.h"

#include <strings.h>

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

bool CQueue::HasFilename(const std::string& strFilename) const
{
    return strcasecmp(m_strFilename.c_str(), strFilename.c_str()) == 0;
}

bool CQueue::Matches(int32_t nChannel, int32_t nSequence, int64_t n64RequestId, const std::string& strPath,
                     const std::string& strFilename) const
{
    return m_nChannel == nChannel && m_nSequence == nSequence && m_n64RequestId == n64RequestId &&
           strcasecmp(m_strPath.c_str(), strPath.c_str()) == 0 && HasFilename(strFilename);
}
