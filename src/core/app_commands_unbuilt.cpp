// Placeholders for the command branches that come with the queue, stop and
// cache commands. Until those land, the keywords are recognised and answered
// with an error: nothing is claimed that was not done. The file that defines
// the real branches replaces this one (delete it then).
#include "core/cardovelline_app.h"

#include "platform/sys/str_format.h"

namespace
{
bool NotAvailable(CCardovellineApp& app, int32_t nChannel, int32_t nSequence, int64_t n64RequestId)
{
    app.SendStatus(StrFormat("R0 %d %d %" PRId64 " Error. Command not available.", nChannel, nSequence, n64RequestId),
                   true);
    return true;
}
} // namespace

bool CCardovellineApp::QueueCommand(int32_t nChannel, int32_t nSequence, int64_t n64RequestId, const std::string&)
{
    return NotAvailable(*this, nChannel, nSequence, n64RequestId);
}

bool CCardovellineApp::StopQueueEntryCommand(int32_t nChannel, int32_t nSequence, int64_t n64RequestId, std::string)
{
    return NotAvailable(*this, nChannel, nSequence, n64RequestId);
}

bool CCardovellineApp::StopAllOperationsCommand(int32_t nChannel, int32_t nSequence, int64_t n64RequestId)
{
    return NotAvailable(*this, nChannel, nSequence, n64RequestId);
}

bool CCardovellineApp::PauseCommand(int32_t nChannel, int32_t nSequence, int64_t n64RequestId, std::string)
{
    return NotAvailable(*this, nChannel, nSequence, n64RequestId);
}

bool CCardovellineApp::SeekCommand(int32_t nChannel, int32_t nSequence, int64_t n64RequestId, std::string)
{
    return NotAvailable(*this, nChannel, nSequence, n64RequestId);
}

bool CCardovellineApp::PurgeCacheCommand(int32_t nChannel, int32_t nSequence, int64_t n64RequestId)
{
    return NotAvailable(*this, nChannel, nSequence, n64RequestId);
}

// Nothing fills the last-frame slot before the play pass exists.
void CCardovellineApp::CleanupPlay(CQueue** ppSlot, const std::string& strReason)
{
    WriteTechLog("CleanupPlay is not available in this build: " + strReason);
}
