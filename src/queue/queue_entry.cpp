/*
 * Compares the request identity of entries, using strcasecmp so that ASCII letter case in the path
 * and name is ignored.
 */
#include "queue/queue_entry.h"

#include <strings.h>

bool CQueue::HasFilename(const std::string& strFilename) const
{
    return strcasecmp(m_strFilename.c_str(), strFilename.c_str()) == 0;
}

bool CQueue::Matches(int32_t nChannel, int32_t nSequence, int64_t n64RequestId, const std::string& strPath,
                     const std::string& strFilename) const
{
    // The integers are compared first, so the string comparisons run only when all three agree.
    return m_nChannel == nChannel && m_nSequence == nSequence && m_n64RequestId == n64RequestId &&
           strcasecmp(m_strPath.c_str(), strPath.c_str()) == 0 && HasFilename(strFilename);
}
