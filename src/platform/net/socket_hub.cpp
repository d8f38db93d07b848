/*
 * A single-thread reactor over non-blocking IPv4 TCP sockets, built on poll(). The hub owns every
 * descriptor it creates or accepts. It keeps one Watch per selected socket, runs one-shot timers,
 * and resolves host names on detached threads whose answers come back through an inbox woken by an
 * eventfd. PumpOnce builds a poll set from the watches, the inbox and an optional extra
 * descriptor, then dispatches ready sockets, then look-up answers, then due timers. Whenever the
 * watched descriptors or timers may have changed it calls the change observer, so an event-loop
 * attachment can mirror them. The synchronous helpers wait by pumping, so other sockets' handlers
 * keep running meanwhile.
 */
#include "platform/net/socket_hub.h"

#include "platform/net/socket_errors.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace net
{
// The id tells this watch apart from a later one on a reused descriptor number, so stale poll
// slots and deferred callbacks can see they are out of date.
struct SocketHub::Watch
{
    int fd = -1;
    uint64_t id = 0;
    int mask = 0;
    EventHandler handler;
    // Set by Listen; the socket is then polled only for accept readiness.
    bool listening = false;
    // A non-blocking connect is pending; only POLLOUT is polled until it resolves.
    bool connecting = false;
    // A write event is owed, after a connect or after a send that would block. It is cleared when
    // kEventWrite is delivered, so the event fires once per arming.
    bool writeArmed = false;
    // The peer closed or the connect failed; from then on the socket is no longer polled while
    // this watch exists.
    bool closeReported = false;
};

// Look-up answers cross from helper threads to the owner thread through this
// box; helper threads keep it alive after the hub is gone.
struct SocketHub::LookupInbox
{
    struct Answer
    {
        int id;
        int error;
        uint32_t address;
    };
    std::mutex mutex;
    std::vector<Answer> answers;
    // Stays -1 if eventfd fails.
    int wakeFd = -1;

    LookupInbox() { wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }
    ~LookupInbox()
    {
        if (wakeFd >= 0)
            ::close(wakeFd);
    }
    // Appends under the lock, then bumps the eventfd counter so a poll on wakeFd wakes the owner
    // thread.
    void Post(const Answer& a)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            answers.push_back(a);
        }
        uint64_t one = 1;
        ssize_t n = ::write(wakeFd, &one, sizeof one);
        (void)n;  // the counter only wakes the pump; the answer is in the list
    }
};

namespace
{
// Must be called right after the failing system call, before errno can change.
int LastError() { return ErrorFromErrno(errno); }

int SocketError(int fd)
{
    int err = 0;
    socklen_t len = sizeof err;
    // SO_ERROR returns and clears the socket's pending error, such as the outcome of an
    // asynchronous connect.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
        return LastError();
    return ErrorFromErrno(err);
}

sockaddr_in MakeAddress(uint32_t addressNetOrder, uint16_t port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = addressNetOrder;
    return sa;
}

// The error of a connection that poll() reported as failed or hung up.
int BrokenConnectionError(int fd)
{
    int err = SocketError(fd);
    // A hang-up with no pending error still counts as a reset connection.
    return err != 0 ? err : kErrConnReset;
}

std::chrono::steady_clock::time_point DeadlineAfter(int timeoutMs)
{
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
}

int Remaining(std::chrono::steady_clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    // Clamped at 0, so an expired deadline becomes a non-blocking poll rather than a negative,
    // endless poll time-out.
    return left > 0 ? static_cast<int>(left) : 0;
}

// Resolves a host name to its first IPv4 address (blocking).
void Resolve(const std::string& host, int* error, uint32_t* address)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &result);
    // Saved at once because EAI_SYSTEM carries its cause in errno.
    int saved = errno;
    *address = 0;
    if (rc != 0)
    {
        *error = ErrorFromResolver(rc, saved);
        return;
    }
    *error = kErrNoData;
    for (addrinfo* ai = result; ai; ai = ai->ai_next)
        if (ai->ai_family == AF_INET)
        {
            *address = reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_addr.s_addr;
            *error = 0;
            break;
        }
    ::freeaddrinfo(result);
}
} // namespace

bool ParseIPv4(const std::string& text, uint32_t* addressNetOrder)
{
    in_addr a{};
    if (text.empty() || ::inet_aton(text.c_str(), &a) == 0)
        return false;
    *addressNetOrder = a.s_addr;
    return true;
}

uint16_t LocalPort(Socket socket)
{
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    // 0 when the call fails or the socket has no local name yet.
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return 0;
    return ntohs(sa.sin_port);
}

long SendNow(Socket socket, const char* data, size_t length, int* error)
{
    // MSG_NOSIGNAL turns a write to a closed peer into EPIPE (kErrConnReset) instead of SIGPIPE.
    // MSG_DONTWAIT keeps the call non-blocking even on a blocking socket.
    ssize_t n = ::send(socket, data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    *error = n < 0 ? LastError() : 0;
    return static_cast<long>(n);
}

int WaitSocketWritable(Socket socket, int timeoutMs)
{
    pollfd p{socket, POLLOUT, 0};
    int rc = ::poll(&p, 1, std::max(0, timeoutMs));
    if (rc == 0)
        return kErrTimedOut;
    if (rc < 0)
        return errno == EINTR ? 0 : LastError();  // EINTR: the caller's send loop tries again
    if (p.revents & POLLNVAL)
        return kErrNotSocket;
    if (p.revents & (POLLERR | POLLHUP))
        return BrokenConnectionError(socket);
    return 0;
}

void ShutdownNow(Socket socket) { ::shutdown(socket, SHUT_RDWR); }

bool PeerAddress(Socket socket, uint32_t* addressNetOrder)
{
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (::getpeername(socket, reinterpret_cast<sockaddr*>(&sa), &len) != 0 || sa.sin_family != AF_INET)
        return false;
    *addressNetOrder = sa.sin_addr.s_addr;
    return true;
}

// The inbox is shared, so detached resolver threads can still post to it after the hub is
// destroyed.
SocketHub::SocketHub() : m_inbox(std::make_shared<LookupInbox>()) {}

SocketHub::~SocketHub()
{
    m_observer = nullptr;
    // Every descriptor still owned is closed here without calling Changed; watches, handlers and
    // pending timers are simply discarded.
    for (int fd : m_owned)
        ::close(fd);
}

void SocketHub::Track(int fd) { m_owned.push_back(fd); }

void SocketHub::Changed()
{
    if (m_observer)
        m_observer();
}

void SocketHub::SetChangeObserver(std::function<void()> observer) { m_observer = std::move(observer); }

// ---- sockets ----------------------------------------------------------------

Socket SocketHub::CreateStream(int* error)
{
    // Created non-blocking and close-on-exec; the hub owns the descriptor until Close.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0)
    {
        *error = LastError();
        return kInvalidSocket;
    }
    *error = 0;
    Track(fd);
    return fd;
}

int SocketHub::Select(Socket socket, int mask, EventHandler handler)
{
    // Only descriptors this hub owns can be selected; any other gets kErrNotSocket.
    if (std::find(m_owned.begin(), m_owned.end(), socket) == m_owned.end())
        return kErrNotSocket;
    auto it = m_watches.find(socket);
    // A zero mask removes the watch; a later Select makes a new watch with a fresh id and cleared
    // flags.
    if (mask == 0)
    {
        if (it != m_watches.end())
            m_watches.erase(it);
        Changed();
        return 0;
    }
    // An existing watch keeps its id and flags; only the mask and handler are replaced.
    if (it == m_watches.end())
    {
        auto w = std::make_unique<Watch>();
        w->fd = socket;
        w->id = m_nextWatchId++;
        it = m_watches.emplace(socket, std::move(w)).first;
    }
    it->second->mask = mask;
    it->second->handler = std::move(handler);
    Changed();
    return 0;
}

int SocketHub::Bind(Socket socket, uint32_t addressNetOrder, uint16_t port)
{
    int on = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in sa = MakeAddress(addressNetOrder, port);
    if (::bind(socket, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0)
        return LastError();
    return 0;
}

int SocketHub::Listen(Socket socket, int backlog)
{
    if (::listen(socket, backlog) != 0)
        return LastError();
    // Select must come before Listen for accept events: the listening flag lives on the watch, and
    // a watch made afterwards starts without it.
    auto it = m_watches.find(socket);
    if (it != m_watches.end())
    {
        it->second->listening = true;
        Changed();
    }
    return 0;
}

int SocketHub::Connect(Socket socket, uint32_t addressNetOrder, uint16_t port)
{
    sockaddr_in sa = MakeAddress(addressNetOrder, port);
    int rc = ::connect(socket, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    int err = rc == 0 ? 0 : LastError();
    auto it = m_watches.find(socket);
    // Unwatched sockets and real failures return at once; the watch is only touched for a pending
    // or immediate connect.
    if (it == m_watches.end() || (err != 0 && err != kErrWouldBlock))
        return err;
    Watch& w = *it->second;
    if (err == kErrWouldBlock)
    {
        // The pump then polls for POLLOUT, and DispatchWatch reports the outcome as kEventConnect.
        w.connecting = true;
        Changed();
        return err;
    }
    // Connected at once (loopback can do this): report it from the pump, as an
    // asynchronous connect would.
    uint64_t id = w.id;
    // The id check drops this callback if the socket was closed or re-selected before the timer
    // ran. The handler is copied before the call because it may close the socket.
    StartTimer(0, [this, socket, id] {
        auto found = m_watches.find(socket);
        if (found == m_watches.end() || found->second->id != id)
            return;
        found->second->writeArmed = (found->second->mask & kEventWrite) != 0;
        EventHandler handler = found->second->handler;
        if (found->second->mask & kEventConnect)
            handler(socket, kEventConnect, 0);
        Changed();
    });
    return 0;
}

Socket SocketHub::Accept(Socket listening, int* error)
{
    // Gives the new socket the same non-blocking and close-on-exec flags that CreateStream uses.
    int fd = ::accept4(listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)
    {
        *error = LastError();
        return kInvalidSocket;
    }
    *error = 0;
    Track(fd);
    // The accepted socket inherits the listener's mask and handler, and its write event is armed
    // at once when kEventWrite is in the mask. An unwatched listener yields an unwatched socket.
    auto it = m_watches.find(listening);
    if (it != m_watches.end())
    {
        auto w = std::make_unique<Watch>();
        w->fd = fd;
        w->id = m_nextWatchId++;
        w->mask = it->second->mask;
        w->handler = it->second->handler;
        w->writeArmed = (w->mask & kEventWrite) != 0;
        m_watches[fd] = std::move(w);
        Changed();
    }
    return fd;
}

long SocketHub::Send(Socket socket, const char* data, size_t length, int* error)
{
    long n = SendNow(socket, data, length, error);
    if (n >= 0)
        return n;
    // A send that would block arms one write event, so the handler hears kEventWrite once the
    // buffer drains. Other errors are only returned.
    if (*error == kErrWouldBlock)
    {
        auto it = m_watches.find(socket);
        if (it != m_watches.end() && !it->second->writeArmed)
        {
            it->second->writeArmed = true;
            Changed();
        }
    }
    return -1;
}

long SocketHub::Receive(Socket socket, char* buffer, size_t length, int* error)
{
    // A return of 0 is the peer's orderly close; errors are reported but the watch is left as it
    // is.
    ssize_t n = ::recv(socket, buffer, length, MSG_DONTWAIT);
    *error = n < 0 ? LastError() : 0;
    return static_cast<long>(n);
}

void SocketHub::Close(Socket socket)
{
    auto owned = std::find(m_owned.begin(), m_owned.end(), socket);
    // Unknown and negative descriptors are ignored, so a second Close of the same number does
    // nothing unless the hub has reused that number for a new socket.
    if (socket < 0 || owned == m_owned.end())
        return;
    m_owned.erase(owned);
    bool watched = m_watches.erase(socket) > 0;
    // Let the event-loop attachment drop its notifiers before the number can be
    // reused by a new descriptor.
    if (watched)
        Changed();
    ::close(socket);
}

// ---- look-ups and timers ------------------------------------------------------

int SocketHub::LookupAsync(const std::string& host, LookupHandler handler)
{
    // The handler is stored before anything is posted; DispatchLookups drops any answer whose id
    // has no handler left.
    int id = m_nextLookupId++;
    m_lookupHandlers[id] = std::move(handler);
    uint32_t address = 0;
    if (ParseIPv4(host, &address))
    {
        // A literal address still goes through the inbox, so the handler always runs from the pump
        // and never inside this call.
        m_inbox->Post({id, 0, address});
    }
    else
    {
        std::shared_ptr<LookupInbox> inbox = m_inbox;
        // The thread holds its own inbox reference and a copy of the host, never the hub, because
        // it may outlive it.
        std::thread([inbox, host, id] {
            LookupInbox::Answer a{id, 0, 0};
            Resolve(host, &a.error, &a.address);
            inbox->Post(a);
        }).detach();
    }
    // The attachment now watches the inbox's wake-up descriptor.
    Changed();
    return id;
}

void SocketHub::CancelLookup(int id)
{
    // Only the handler is removed; a thread that is already resolving keeps running, and its
    // answer is later discarded.
    if (m_lookupHandlers.erase(id))
        Changed();
}

int SocketHub::StartTimer(int delayMs, std::function<void()> callback)
{
    int id = m_nextTimerId++;
    // A negative delay counts as 0. The timer fires once, in the first DispatchTimers at or after
    // its due time.
    m_timers[id] = Timer{Clock::now() + std::chrono::milliseconds(std::max(0, delayMs)), std::move(callback)};
    Changed();
    return id;
}

void SocketHub::StopTimer(int id)
{
    if (m_timers.erase(id))
        Changed();
}

int SocketHub::NextTimerDelay() const
{
    // -1 when there are no timers; otherwise the milliseconds until the earliest due time, or 0 if
    // one is already due. For example, timers due in 30 ms and 120 ms give 30.
    if (m_timers.empty())
        return -1;
    Clock::time_point first = Clock::time_point::max();
    for (const auto& [id, t] : m_timers)
        first = std::min(first, t.due);
    return Remaining(first);
}

// ---- pumping ------------------------------------------------------------------

short SocketHub::PollEvents(const Watch& w)
{
    // A listener without kEventAccept in its mask is not polled at all.
    if (w.listening)
        return (w.mask & kEventAccept) ? POLLIN : 0;
    if (w.connecting)
        return POLLOUT;
    if (w.closeReported)
        return 0;
    short events = 0;
    // A kEventClose mask alone still needs POLLIN, because a peer's close shows up as readability.
    if (w.mask & (kEventRead | kEventClose))
        events |= POLLIN;
    if (w.writeArmed)
        events |= POLLOUT;
    return events;
}

std::vector<SocketHub::Interest> SocketHub::Interests() const
{
    std::vector<Interest> list;
    // The inbox eventfd is watched only while some look-up is outstanding.
    if (!m_lookupHandlers.empty())
        list.push_back({m_inbox->wakeFd, true, false});
    for (const auto& [fd, w] : m_watches)
    {
        short ev = PollEvents(*w);
        if (ev)
            list.push_back({fd, (ev & POLLIN) != 0, (ev & POLLOUT) != 0});
    }
    return list;
}

int SocketHub::Pump(int timeoutMs) { return PumpOnce(timeoutMs, -1, 0, nullptr); }

int SocketHub::PumpOnce(int timeoutMs, int extraFd, short extraEvents, short* extraRevents)
{
    std::vector<pollfd> fds;
    std::vector<uint64_t> ids;
    // The extra descriptor takes slot 0 and the inbox the next slot; the dispatch below relies on
    // this order.
    if (extraFd >= 0)
    {
        fds.push_back({extraFd, extraEvents, 0});
        ids.push_back(0);
    }
    bool lookups = !m_lookupHandlers.empty();
    if (lookups)
    {
        fds.push_back({m_inbox->wakeFd, POLLIN, 0});
        ids.push_back(0);
    }
    for (const auto& [fd, w] : m_watches)
    {
        short ev = PollEvents(*w);
        // A watched socket that is also the extra descriptor is left out, so its events go to the
        // waiting caller rather than to its handler.
        if (ev && fd != extraFd)
        {
            fds.push_back({fd, ev, 0});
            ids.push_back(w->id);
        }
    }
    int timerDelay = NextTimerDelay();
    // The wait is cut to the next timer. For example, timeoutMs -1 with a timer due in 40 ms polls
    // for 40 ms.
    if (timerDelay >= 0 && (timeoutMs < 0 || timerDelay < timeoutMs))
        timeoutMs = timerDelay;
    int ready = ::poll(fds.data(), fds.size(), timeoutMs);
    if (ready < 0)
        ready = 0;  // EINTR: nothing is ready; the caller's loop polls again

    int dispatched = 0;
    size_t first = 0;
    if (extraFd >= 0)
    {
        *extraRevents = fds[0].revents;
        first = 1;
    }
    if (lookups)
    {
        if (fds[first].revents & POLLIN)
            dispatched += DispatchLookups();
        ++first;
    }
    bool changed = false;
    // Each slot is dispatched with the id it was polled with, so a socket closed and replaced by
    // an earlier handler in this pass is skipped.
    for (size_t i = first; i < fds.size(); ++i)
        if (fds[i].revents)
        {
            dispatched += DispatchWatch(fds[i].fd, ids[i], fds[i].revents);
            changed = true;
        }
    // Due timers run on every pump, whether or not poll timed out.
    dispatched += DispatchTimers();
    if (changed)
        Changed();
    return dispatched;
}

int SocketHub::DispatchWatch(int fd, uint64_t id, short revents)
{
    auto find = [&]() -> Watch* {
        auto it = m_watches.find(fd);
        return (it != m_watches.end() && it->second->id == id) ? it->second.get() : nullptr;
    };
    Watch* w = find();
    if (!w)
        return 0;
    if (revents & POLLNVAL)
    {
        // POLLNVAL means the descriptor is not open; the watch is dropped and the handler is not
        // told.
        m_watches.erase(fd);
        return 0;
    }
    // Each handler call may close or re-select sockets: the handler is copied
    // and the watch looked up again after every call.
    if (w->listening)
    {
        // POLLERR and POLLHUP on a listener are also passed on as kEventAccept, so the handler's
        // accept call meets the error.
        if (revents & (POLLIN | POLLERR | POLLHUP))
        {
            EventHandler h = w->handler;
            h(fd, kEventAccept, 0);
            return 1;
        }
        return 0;
    }
    if (w->connecting)
    {
        if (!(revents & (POLLOUT | POLLERR | POLLHUP)))
            return 0;
        int err = SocketError(fd);
        // SO_ERROR can be 0 while poll reports an error or hang-up; that case counts as a refused
        // connection.
        if (err == 0 && (revents & (POLLERR | POLLHUP)))
            err = kErrConnRefused;
        w->connecting = false;
        if (err != 0)
            w->closeReported = true;  // a failed connect has nothing more to say
        else
            w->writeArmed = (w->mask & kEventWrite) != 0;
        EventHandler h = w->handler;
        if (w->mask & kEventConnect)
            h(fd, kEventConnect, err);
        return 1;
    }
    int count = 0;
    if ((revents & (POLLIN | POLLERR | POLLHUP)) && !w->closeReported)
    {
        char probe;
        // A one-byte peek tells data (n > 0) from an orderly close (n == 0) or a socket error,
        // without consuming anything. EAGAIN means a spurious wake, and nothing is reported.
        ssize_t n = ::recv(fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
        int err = n < 0 ? LastError() : 0;
        EventHandler h = w->handler;
        if (n > 0)
        {
            if (w->mask & kEventRead)
            {
                h(fd, kEventRead, 0);
                ++count;
            }
        }
        else if (n == 0 || err != kErrWouldBlock)
        {
            // The close is reported at most once, and any pending write event is cancelled with
            // it.
            w->closeReported = true;
            w->writeArmed = false;
            if (w->mask & kEventClose)
            {
                h(fd, kEventClose, err);
                ++count;
            }
        }
        // The read or close handler may have closed or replaced the socket, so the watch is looked
        // up again before the write step.
        w = find();
        if (!w)
            return count;
    }
    if ((revents & POLLOUT) && w->writeArmed && !w->closeReported)
    {
        // Cleared before the call; only a later Send that would block arms it again.
        w->writeArmed = false;
        EventHandler h = w->handler;
        h(fd, kEventWrite, 0);
        ++count;
    }
    return count;
}

int SocketHub::DispatchLookups()
{
    uint64_t counter;
    // Drains the eventfd counter, since several posts may have been merged into one wake.
    while (::read(m_inbox->wakeFd, &counter, sizeof counter) > 0)
    {
    }
    std::vector<LookupInbox::Answer> answers;
    {
        std::lock_guard<std::mutex> lock(m_inbox->mutex);
        // Swapped out under the lock, so handlers run without it and resolver threads never wait
        // on a handler.
        answers.swap(m_inbox->answers);
    }
    int count = 0;
    for (const auto& a : answers)
    {
        auto it = m_lookupHandlers.find(a.id);
        if (it == m_lookupHandlers.end())
            continue;
        // Moved out and erased before the call, so the handler may start or cancel look-ups
        // without disturbing this loop.
        LookupHandler h = std::move(it->second);
        m_lookupHandlers.erase(it);
        h(a.error, a.address);
        ++count;
    }
    if (count)
        Changed();
    return count;
}

int SocketHub::DispatchTimers()
{
    int count = 0;
    Clock::time_point now = Clock::now();
    // Collect first: callbacks may start or stop timers.
    std::vector<int> due;
    for (const auto& [id, t] : m_timers)
        if (t.due <= now)
            due.push_back(id);
    for (int id : due)
    {
        auto it = m_timers.find(id);
        if (it == m_timers.end())
            continue;
        // Removed before it runs, so a callback can start timers under new ids; a timer stopped by
        // an earlier callback in this pass fails the find and is skipped.
        std::function<void()> cb = std::move(it->second.callback);
        m_timers.erase(it);
        cb();
        ++count;
    }
    if (count)
        Changed();
    return count;
}

bool SocketHub::WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    Clock::time_point deadline = DeadlineAfter(timeoutMs);
    for (;;)
    {
        // Checked before any pumping, so a condition that is already true returns at once, even
        // with a zero timeout.
        if (done())
            return true;
        int left = Remaining(deadline);
        if (left == 0)
            return false;
        // Bounded slices, so a done() that another thread satisfies is seen soon.
        PumpOnce(std::min(left, 50), -1, 0, nullptr);
    }
}

int SocketHub::WaitFd(Socket socket, short events, int timeoutMs, short* revents)
{
    Clock::time_point deadline = DeadlineAfter(timeoutMs);
    for (;;)
    {
        // A stop request ends the wait with kErrInterrupted before each slice.
        if (StopRequested())
            return kErrInterrupted;
        short got = 0;
        // The socket is polled as the extra descriptor, so its events land in got rather than its
        // handler, while other sockets and timers are still served in slices of at most 50 ms.
        PumpOnce(std::min(Remaining(deadline), 50), socket, events, &got);
        if (got)
        {
            *revents = got;
            // Any event ends the wait, POLLERR and POLLHUP included; WaitWritable turns those into
            // a connection error.
            return (got & POLLNVAL) ? kErrNotSocket : 0;
        }
        if (Remaining(deadline) == 0)
            return kErrTimedOut;
    }
}

// ---- synchronous use ------------------------------------------------------------

Socket SocketHub::ConnectTo(const std::string& host, uint16_t port, int timeoutMs, int* error)
{
    Clock::time_point deadline = DeadlineAfter(timeoutMs);
    uint32_t address = 0;
    if (!ParseIPv4(host, &address))
    {
        bool done = false;
        int lookupError = 0;
        int lookup = LookupAsync(host, [&](int err, uint32_t a) {
            done = true;
            lookupError = err;
            address = a;
        });
        // The wait ends on an answer, a stop request or the deadline. On a stop or time-out the
        // look-up is cancelled, because its handler captures this frame's locals by reference.
        if (!WaitUntil([&] { return done || StopRequested(); }, Remaining(deadline)) || !done)
        {
            // The answer may still come later; it must not touch this frame.
            CancelLookup(lookup);
            *error = StopRequested() ? kErrInterrupted : kErrTimedOut;
            return kInvalidSocket;
        }
        if (lookupError != 0)
        {
            *error = lookupError;
            return kInvalidSocket;
        }
    }
    Socket s = CreateStream(error);
    if (s == kInvalidSocket)
        return s;
    sockaddr_in sa = MakeAddress(address, port);
    // A connect that finishes at once skips the wait; a pending one waits for writability for
    // whatever time is left on the shared deadline.
    if (::connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0)
    {
        int err = LastError();
        if (err == kErrWouldBlock)
            err = WaitWritable(s, Remaining(deadline));
        if (err != 0)
        {
            // Close releases the descriptor the hub owns, so the failed socket is not left open.
            Close(s);
            *error = err;
            return kInvalidSocket;
        }
    }
    *error = 0;
    return s;
}

int SocketHub::SendAll(Socket socket, const char* data, size_t length, int timeoutMs)
{
    Clock::time_point deadline = DeadlineAfter(timeoutMs);
    while (length > 0)
    {
        int err = 0;
        // Send rather than SendNow, so on a watched socket a send that would block also arms its
        // write event.
        long n = Send(socket, data, length, &err);
        if (n > 0)
        {
            data += n;
            length -= static_cast<size_t>(n);
            continue;
        }
        if (err != kErrWouldBlock)
            return err;
        // Every wait draws on one deadline. For example, a 5000 ms budget with 3000 ms already
        // spent leaves 2000 ms for this wait.
        err = WaitWritable(socket, Remaining(deadline));
        if (err != 0)
            return err;
    }
    return 0;
}

int SocketHub::WaitReadable(Socket socket, int timeoutMs)
{
    short revents = 0;
    return WaitFd(socket, POLLIN, timeoutMs, &revents);
}

int SocketHub::WaitWritable(Socket socket, int timeoutMs)
{
    short revents = 0;
    int err = WaitFd(socket, POLLOUT, timeoutMs, &revents);
    if (err != 0)
        return err;
    // Errors and hang-ups arrive as revents rather than as a WaitFd failure; they become the
    // socket's pending error, or kErrConnReset.
    if (revents & (POLLERR | POLLHUP))
        return BrokenConnectionError(socket);
    return 0;
}

Socket SocketHub::ListenOn(const std::string& address, uint16_t port, int backlog, int* error)
{
    uint32_t a = 0;
    // Only dotted IPv4 text is accepted; a host name gets kErrAddressNotAvail.
    if (!ParseIPv4(address, &a))
    {
        *error = kErrAddressNotAvail;
        return kInvalidSocket;
    }
    Socket s = CreateStream(error);
    if (s == kInvalidSocket)
        return s;
    int err = Bind(s, a, port);
    if (err == 0)
        err = Listen(s, backlog);
    if (err != 0)
    {
        Close(s);
        *error = err;
        return kInvalidSocket;
    }
    return s;
}

Socket SocketHub::AcceptWait(Socket listening, int timeoutMs, int* error)
{
    Clock::time_point deadline = DeadlineAfter(timeoutMs);
    for (;;)
    {
        int fd = ::accept4(listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0)
        {
            Track(fd);
            *error = 0;
            return fd;
        }
        int err = LastError();
        // ECONNABORTED means a queued connection went away before it was taken; the loop simply
        // waits for the next one.
        if (err != kErrWouldBlock && err != kErrConnAborted)
        {
            *error = err;
            return kInvalidSocket;
        }
        short revents = 0;
        // With no time left, WaitFd polls once and returns kErrTimedOut if nothing is ready.
        err = WaitFd(listening, POLLIN, Remaining(deadline), &revents);
        if (err != 0)
        {
            *error = err;
            return kInvalidSocket;
        }
    }
}
} // namespace net
