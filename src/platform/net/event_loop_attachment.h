// Attaches a SocketHub to the application's event loop without exposing the
// event-loop framework to the caller: while the returned object lives, the
// hub's events and timers are dispatched from the loop of the calling thread.
#pragma once

#include <memory>

namespace net
{
class SocketHub;

class EventLoopAttachment
{
public:
    virtual ~EventLoopAttachment() = default;
};

// nullptr when the process has no event loop (then the owner pumps the hub).
std::unique_ptr<EventLoopAttachment> AttachToEventLoop(SocketHub& hub);
} // namespace net
