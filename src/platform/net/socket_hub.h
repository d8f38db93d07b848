// Non-blocking IPv4 TCP sockets and a small readiness hub.
//
// A SocketHub belongs to ONE thread (the thread that calls its methods); it is
// not shared between threads. Every socket it makes is non-blocking and
// close-on-exec; listening sockets get SO_REUSEADDR; sends use MSG_NOSIGNAL, so
// a peer that went away gives kErrConnReset instead of SIGPIPE. All error codes
// are the Winsock numbers of socket_errors.h.
//
// Two ways to use it:
//
// 1. Event mode (the command socket on the GUI thread). Select() a socket with
//    an event mask and a handler; the hub turns readiness into events numbered
//    like asynchronous selection: kEventRead, kEventWrite, kEventAccept,
//    kEventConnect, kEventClose. Events are delivered by Pump()/WaitUntil() on
//    the owner thread, or by the Qt attachment (qt_socket_hub_attachment.h),
//    which runs the pump from the Qt event loop whenever a socket is ready.
//      - kEventRead fires while unread data waits (level-triggered: read until
//        kErrWouldBlock, or it fires again on the next pump).
//      - kEventClose fires once when the peer closed or reset the connection
//        and no data is left to read (error 0 or kErrConnReset); the socket is
//        not watched any more until it is closed.
//      - kEventConnect fires once when a connect in progress ends (error 0 or
//        its error); after a successful connect or accept, kEventWrite fires
//        once; it fires again after a Send() that returned kErrWouldBlock, when
//        the socket can take more.
//      - kEventAccept fires while a connection waits on a listening socket;
//        Accept() gives a new socket with the listening socket's selection.
//    Handlers may close any socket (including their own) and select new ones.
//    LookupAsync() resolves a host name on a helper thread and delivers the
//    result through the pump; StartTimer() runs a callback once after a delay.
//
// 2. Synchronous mode (any thread, e.g. FTP on a copy worker): give each thread
//    its own hub. ConnectTo, SendAll, WaitReadable, WaitWritable, Receive,
//    ListenOn, AcceptWait and Close block the calling thread at most for their
//    time-out; while they wait they pump only this hub's selected sockets,
//    lookups and timers (nothing else of the thread). A wait ends early when the
//    peer closes: WaitReadable then returns 0 and Receive() returns 0 (or -1
//    with kErrConnReset); WaitWritable returns the connection's error.
//    Sockets made by ConnectTo/ListenOn/AcceptWait are not selected; Select()
//    them only to receive events instead.
//    SetStopFlag() names a flag that another thread may set: every wait then
//    ends within one 50 ms slice with kErrInterrupted.
//
// Every socket a hub made is closed by Close() or by the hub's destructor.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace net
{
using Socket = int;
constexpr Socket kInvalidSocket = -1;

// Event bits, numbered as in asynchronous selection.
constexpr int kEventRead = 1;
constexpr int kEventWrite = 2;
constexpr int kEventAccept = 8;
constexpr int kEventConnect = 16;
constexpr int kEventClose = 32;

using EventHandler = std::function<void(Socket socket, int event, int error)>;
// Result of a host look-up: error 0 and the first IPv4 address (network byte
// order), or a non-zero error (kErrHostNotFound, ...).
using LookupHandler = std::function<void(int error, uint32_t addressNetOrder)>;

// Parses dotted IPv4 text as inet_addr() does ("127.0.0.1", also "127.1");
// false for anything else (host names are not resolved here).
bool ParseIPv4(const std::string& text, uint32_t* addressNetOrder);
// The local port of a bound socket (host order), 0 on failure.
uint16_t LocalPort(Socket socket);
// The IPv4 address (network byte order) of a connected socket's peer; false
// when it has none.
bool PeerAddress(Socket socket, uint32_t* addressNetOrder);

// Thread-safe helpers on one raw socket; they touch no hub state, so any
// thread may use them on a socket whose hub lives on another thread (the
// caller keeps the descriptor from being closed meanwhile).
// One non-blocking send with MSG_NOSIGNAL: bytes sent, or -1 and *error.
long SendNow(Socket socket, const char* data, size_t length, int* error);
// Waits on this socket alone: 0 when it can take data, kErrTimedOut, or the
// connection's error when the peer closed or reset it.
int WaitSocketWritable(Socket socket, int timeoutMs);
// Ends both directions of the connection without closing the descriptor: the
// owner's hub then sees the close and closes it on its own thread.
void ShutdownNow(Socket socket);

class SocketHub
{
public:
    SocketHub();
    ~SocketHub();
    SocketHub(const SocketHub&) = delete;
    SocketHub& operator=(const SocketHub&) = delete;

    // ---- sockets ----------------------------------------------------------
    // A new non-blocking, close-on-exec IPv4 stream socket; kInvalidSocket and
    // *error on failure.
    Socket CreateStream(int* error);
    // Watches the socket for the events in mask (0 stops watching).
    int Select(Socket socket, int mask, EventHandler handler);
    // Sets SO_REUSEADDR and binds.
    int Bind(Socket socket, uint32_t addressNetOrder, uint16_t port);
    int Listen(Socket socket, int backlog);
    // 0 when connected at once (kEventConnect follows from the pump),
    // kErrWouldBlock when in progress (kEventConnect follows), else the error.
    int Connect(Socket socket, uint32_t addressNetOrder, uint16_t port);
    // Takes a waiting connection; it inherits the listening socket's selection.
    Socket Accept(Socket listening, int* error);
    // Bytes sent, or -1 and *error (kErrWouldBlock: try again on kEventWrite).
    long Send(Socket socket, const char* data, size_t length, int* error);
    // Bytes received, 0 when the peer closed, or -1 and *error.
    long Receive(Socket socket, char* buffer, size_t length, int* error);
    // Closes the socket and forgets it. Unknown or invalid sockets are ignored.
    void Close(Socket socket);

    // ---- look-ups and timers ------------------------------------------------
    // Resolves on a helper thread; the handler runs from the pump. A dotted
    // address is answered by the next pump without a thread. Returns an id for
    // CancelLookup (after which the handler never runs).
    int LookupAsync(const std::string& host, LookupHandler handler);
    void CancelLookup(int id);
    // Runs the callback once from the pump after delayMs; returns its id.
    int StartTimer(int delayMs, std::function<void()> callback);
    void StopTimer(int id);

    // ---- pumping ------------------------------------------------------------
    // Waits up to timeoutMs (0: just look) for readiness of this hub's selected
    // sockets, look-ups and timers, and dispatches what is ready. Returns the
    // number of events, look-up answers and timers dispatched.
    int Pump(int timeoutMs);
    // Pumps until done() is true or the time-out ends; true when done() became
    // true. done() is checked before each pump.
    bool WaitUntil(const std::function<bool()>& done, int timeoutMs);

    // ---- synchronous use ----------------------------------------------------
    // Resolves host (dotted or name), connects within timeoutMs; the socket is
    // connected or kInvalidSocket with *error (kErrTimedOut, kErrConnRefused,
    // kErrHostNotFound, ...).
    Socket ConnectTo(const std::string& host, uint16_t port, int timeoutMs, int* error);
    // Sends everything within timeoutMs; 0 or the error (kErrTimedOut when the
    // peer does not take the data in time).
    int SendAll(Socket socket, const char* data, size_t length, int timeoutMs);
    // 0 when data waits or the peer closed/reset, kErrTimedOut, or an error.
    int WaitReadable(Socket socket, int timeoutMs);
    // 0 when the socket can take data, kErrTimedOut, or the connection's error.
    int WaitWritable(Socket socket, int timeoutMs);
    // A listening socket on address:port (port 0 picks a free one; see
    // LocalPort()); kInvalidSocket and *error on failure.
    Socket ListenOn(const std::string& address, uint16_t port, int backlog, int* error);
    // Waits up to timeoutMs for a connection and accepts it.
    Socket AcceptWait(Socket listening, int timeoutMs, int* error);
    // While the flag (owned by the caller, may be null) is set, the waits
    // above end at once with kErrInterrupted.
    void SetStopFlag(const std::atomic<bool>* stop) { m_pStop = stop; }
    bool StopRequested() const { return m_pStop && m_pStop->load(); }

    // ---- for the event-loop attachment ---------------------------------------
    struct Interest
    {
        int fd;
        bool read;
        bool write;
    };
    // What the pump would wait for now: one entry per descriptor.
    std::vector<Interest> Interests() const;
    // Milliseconds until the next timer is due (0 when due), -1 when none.
    int NextTimerDelay() const;
    // Called (on the owner thread) whenever Interests() or the timers change.
    void SetChangeObserver(std::function<void()> observer);

private:
    struct Watch;
    struct LookupInbox;
    using Clock = std::chrono::steady_clock;
    struct Timer
    {
        Clock::time_point due;
        std::function<void()> callback;
    };

    void Changed();
    static short PollEvents(const Watch& w);
    // One poll over this hub's descriptors, plus extraFd (not dispatched, its
    // readiness returned in *extraRevents) when extraFd >= 0.
    int PumpOnce(int timeoutMs, int extraFd, short extraEvents, short* extraRevents);
    int DispatchWatch(int fd, uint64_t id, short revents);
    int DispatchLookups();
    int DispatchTimers();
    // Pumps until the socket shows one of events; 0 and *revents, or kErrTimedOut.
    int WaitFd(Socket socket, short events, int timeoutMs, short* revents);
    void Track(int fd);

    std::map<int, std::unique_ptr<Watch>> m_watches;
    std::map<int, Timer> m_timers;
    std::shared_ptr<LookupInbox> m_inbox;
    std::map<int, LookupHandler> m_lookupHandlers;
    int m_nextLookupId = 1;
    std::vector<int> m_owned;  // every descriptor this hub made and has not closed
    std::function<void()> m_observer;
    const std::atomic<bool>* m_pStop = nullptr;
    uint64_t m_nextWatchId = 1;
    int m_nextTimerId = 1;
};
} // namespace net
