#include "platform/media/graph_teardown.h"

#include "platform/sys/job_thread.h"

namespace media
{
namespace
{
sys::CJobThread& Teardowns()
{
    // Left alive to the end of the process with its thread (see CJobThread).
    static sys::CJobThread* s_pThread = new sys::CJobThread;
    return *s_pThread;
}
} // namespace

void TearDownLater(std::function<void()> job) { Teardowns().Add(std::move(job)); }

bool TeardownsPending() { return Teardowns().Pending(); }

bool FinishTeardowns(int timeoutMs) { return Teardowns().Finish(timeoutMs); }
} // namespace media
