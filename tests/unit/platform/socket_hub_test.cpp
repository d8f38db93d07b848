// The readiness hub over real loopback TCP.
#include "platform/net/qt_socket_hub_attachment.h"
#include "platform/net/socket_errors.h"
#include "platform/net/socket_hub.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <vector>

using namespace net;

namespace
{
// Timeout in milliseconds for waits that should end quickly, kept long so a loaded machine does
// not fail the tests.
constexpr int kLong = 10000;  // generous: the machine is shared

// The three ends of one loopback connection: the listening socket, the connecting side and the
// accepted side.
struct Pair
{
    Socket listener = kInvalidSocket;
    Socket client = kInvalidSocket;
    Socket server = kInvalidSocket;
};

// Builds a Pair on one hub. It listens on an ephemeral port (0) with a backlog of 4, connects to
// that port, then accepts. Failures are only recorded with EXPECT, so the members can come back as
// kInvalidSocket.
Pair Connected(SocketHub& hub)
{
    Pair p;
    int err = 0;
    p.listener = hub.ListenOn("127.0.0.1", 0, 4, &err);
    EXPECT_NE(p.listener, kInvalidSocket) << err;
    p.client = hub.ConnectTo("127.0.0.1", LocalPort(p.listener), kLong, &err);
    EXPECT_NE(p.client, kInvalidSocket) << err;
    p.server = hub.AcceptWait(p.listener, kLong, &err);
    EXPECT_NE(p.server, kInvalidSocket) << err;
    return p;
}

// Waits up to kLong for data, then makes one Receive of at most 4096 bytes. It returns an empty
// string on end of stream or error, so callers see only what a single read delivered.
std::string ReceiveSome(SocketHub& hub, Socket s)
{
    char buf[4096];
    int err = 0;
    EXPECT_EQ(hub.WaitReadable(s, kLong), 0);
    long n = hub.Receive(s, buf, sizeof buf, &err);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// Finds a port with no listener by opening a listener on an ephemeral port and closing it again. A
// later connect to that port is expected to be refused.
uint16_t RefusedPort()
{
    SocketHub hub;
    int err = 0;
    Socket s = hub.ListenOn("127.0.0.1", 0, 1, &err);
    uint16_t port = LocalPort(s);
    hub.Close(s);
    return port;
}

// Creates one QCoreApplication on first use unless one already exists. argc and argv are static
// because Qt requires them to outlive the application object.
QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "unit_platform";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
    return *QCoreApplication::instance();
}
} // namespace

TEST(SocketHubSync, ConnectSendReceiveAndPeerCloseEndsWaitEarly)
{
    SocketHub hub;
    Pair p = Connected(hub);
    const std::string text = "C 1 2 3 NOOP\n";
    ASSERT_EQ(hub.SendAll(p.client, text.data(), text.size(), kLong), 0);
    EXPECT_EQ(ReceiveSome(hub, p.server), text);

    // Once the client closes, the server side is readable at once with end of stream. A 60-second
    // wait must therefore return well within 5 seconds.
    hub.Close(p.client);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(hub.WaitReadable(p.server, 60000), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    char buf[16];
    int err = -1;
    // Receive returns 0 for an orderly close by the peer.
    EXPECT_EQ(hub.Receive(p.server, buf, sizeof buf, &err), 0);

    // Sending into the closed connection reports an error instead of raising
    // SIGPIPE (which would end this test program).
    int sendErr = 0;
    // Early sends after the close can still land in the socket buffer. The loop retries up to 50
    // times until the peer's reset shows up as an error.
    for (int i = 0; i < 50 && sendErr == 0; ++i)
        sendErr = hub.SendAll(p.server, text.data(), text.size(), kLong);
    EXPECT_TRUE(sendErr == kErrConnReset || sendErr == kErrConnAborted) << sendErr;
}

TEST(SocketHubSync, ErrorsCarryWinsockNumbers)
{
    SocketHub hub;
    int err = 0;
    // Nothing listens on RefusedPort, so the connect fails and err carries kErrConnRefused.
    EXPECT_EQ(hub.ConnectTo("127.0.0.1", RefusedPort(), kLong, &err), kInvalidSocket);
    EXPECT_EQ(err, kErrConnRefused);

    // Names under the reserved .invalid domain never resolve, and the resolver may report any of
    // three failures.
    EXPECT_EQ(hub.ConnectTo("no-such-host.invalid", 21, kLong, &err), kInvalidSocket);
    EXPECT_TRUE(err == kErrHostNotFound || err == kErrTryAgain || err == kErrNoData) << err;

    Socket a = hub.ListenOn("127.0.0.1", 0, 1, &err);
    ASSERT_NE(a, kInvalidSocket);
    Socket other = hub.CreateStream(&err);
    // Bind returns its error number directly rather than through a pointer. A port held by a
    // listening socket gives kErrAddressInUse.
    EXPECT_EQ(hub.Bind(other, htonl(INADDR_LOOPBACK), LocalPort(a)), kErrAddressInUse);

    Pair p = Connected(hub);
    // Nothing was sent, so a 200 ms wait times out. A Receive on the non-blocking accepted socket
    // then returns -1 with kErrWouldBlock.
    EXPECT_EQ(hub.WaitReadable(p.server, 200), kErrTimedOut);
    char buf[8];
    EXPECT_EQ(hub.Receive(p.server, buf, sizeof buf, &err), -1);
    EXPECT_EQ(err, kErrWouldBlock);
}

TEST(SocketHubSync, ResolvesHostNamesOffTheCallingThread)
{
    SocketHub hub;
    int err = 0;
    Socket l = hub.ListenOn("127.0.0.1", 0, 1, &err);
    // ConnectTo accepts a host name as well as a numeric address.
    Socket c = hub.ConnectTo("localhost", LocalPort(l), kLong, &err);
    ASSERT_NE(c, kInvalidSocket) << err;
    EXPECT_NE(hub.AcceptWait(l, kLong, &err), kInvalidSocket);

    // Timers of the hub keep running while the look-up is away.
    bool fired = false;
    bool answered = false;
    uint32_t address = 0;
    // A zero-delay timer must fire while WaitUntil pumps the hub for the look-up answer. This
    // shows the look-up does not hold up the hub's loop.
    hub.StartTimer(0, [&] { fired = true; });
    // The callback gets an error code (0 on success) and the IPv4 address in network byte order,
    // compared below with htonl(INADDR_LOOPBACK).
    hub.LookupAsync("localhost", [&](int e, uint32_t a) {
        answered = e == 0;
        address = a;
    });
    EXPECT_TRUE(hub.WaitUntil([&] { return answered; }, kLong));
    EXPECT_TRUE(fired);
    EXPECT_EQ(address, htonl(INADDR_LOOPBACK));
}

TEST(SocketHubSync, SendToAPeerThatStopsReadingTimesOut)
{
    SocketHub hub;
    Pair p = Connected(hub);
    // Sends up to 64 blocks of 1 MiB with a 300 ms limit each. That is far more than the buffers
    // of a peer that never reads can hold, so one SendAll must time out.
    std::string block(1 << 20, 'x');
    int err = 0;
    for (int i = 0; i < 64 && err == 0; ++i)
        err = hub.SendAll(p.client, block.data(), block.size(), 300);
    EXPECT_EQ(err, kErrTimedOut);
    // With the buffers full, the socket stays unwritable, so a short WaitWritable times out too.
    EXPECT_EQ(hub.WaitWritable(p.client, 100), kErrTimedOut);
}

TEST(SocketHubSync, SocketsAreCloseOnExecAndListenersReuseTheAddress)
{
    SocketHub hub;
    Pair p = Connected(hub);
    // The listener, the client and the accepted socket each carry FD_CLOEXEC, so they are not
    // inherited across exec.
    for (Socket s : {p.listener, p.client, p.server})
        EXPECT_TRUE(fcntl(s, F_GETFD) & FD_CLOEXEC) << s;
    int on = 0;
    socklen_t len = sizeof on;
    ASSERT_EQ(getsockopt(p.listener, SOL_SOCKET, SO_REUSEADDR, &on, &len), 0);
    EXPECT_NE(on, 0);
    // The accepted socket is non-blocking; the kErrWouldBlock result of Receive in the error test
    // depends on this.
    EXPECT_TRUE(fcntl(p.server, F_GETFL) & O_NONBLOCK);
}

TEST(SocketHubSync, HubsOnSeveralThreadsWorkIndependently)
{
    // One listener hub on this thread, one client hub per worker thread.
    SocketHub serverHub;
    int err = 0;
    Socket l = serverHub.ListenOn("127.0.0.1", 0, 16, &err);
    uint16_t port = LocalPort(l);
    std::vector<std::thread> workers;
    std::vector<std::string> echoed(4);
    // Each worker owns a hub on its own thread and writes only its own slot of echoed. The slots
    // need no lock because the joins below come before any read.
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&, t] {
            SocketHub hub;
            int e = 0;
            Socket c = hub.ConnectTo("127.0.0.1", port, kLong, &e);
            std::string line = "line " + std::to_string(t);
            hub.SendAll(c, line.data(), line.size(), kLong);
            // The worker ignores errors. If the echo fails, echoed[t] stays empty and the final
            // check fails.
            hub.WaitReadable(c, kLong);
            char buf[64];
            long n = hub.Receive(c, buf, sizeof buf, &e);
            if (n > 0)
                echoed[t].assign(buf, static_cast<size_t>(n));
        });
    // Accepts the four connections in whatever order they arrive and echoes back each one's first
    // read, so every worker gets its own line.
    for (int t = 0; t < 4; ++t)
    {
        Socket s = serverHub.AcceptWait(l, kLong, &err);
        ASSERT_NE(s, kInvalidSocket);
        std::string got = ReceiveSome(serverHub, s);
        ASSERT_EQ(serverHub.SendAll(s, got.data(), got.size(), kLong), 0);
    }
    for (auto& w : workers)
        w.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(echoed[t], "line " + std::to_string(t));
}

// ---- event mode -----------------------------------------------------------------

struct EventLog
{
    // Pairs of event kind and error code, in the order the handler saw them.
    std::vector<std::pair<int, int>> events;  // event, error
    int Count(int event) const
    {
        int n = 0;
        for (auto& e : events)
            n += e.first == event;
        return n;
    }
};

TEST(SocketHubEvents, ServerSideAcceptReadAndCloseEvents)
{
    SocketHub hub;
    SocketHub peer;  // the client side lives in its own hub
    int err = 0;
    Socket l = hub.CreateStream(&err);
    EventLog log;
    Socket data = kInvalidSocket;
    std::string received;
    // The handler is registered before Bind and Listen. On kEventAccept it accepts, and later
    // events for the accepted socket reach the same handler with s set to that socket.
    ASSERT_EQ(hub.Select(l, 59, [&](Socket s, int ev, int e) {
        log.events.push_back({ev, e});
        if (ev == kEventAccept)
            data = hub.Accept(s, &err);
        if (ev == kEventRead)
        {
            char buf[3];  // small reads: the event repeats until drained
            int re = 0;
            long n = hub.Receive(s, buf, sizeof buf, &re);
            if (n > 0)
                received.append(buf, static_cast<size_t>(n));
        }
    }), 0);
    ASSERT_EQ(hub.Bind(l, htonl(INADDR_LOOPBACK), 0), 0);
    ASSERT_EQ(hub.Listen(l, 1), 0);

    Socket c = peer.ConnectTo("127.0.0.1", LocalPort(l), kLong, &err);
    ASSERT_NE(c, kInvalidSocket);
    // Waits until the connection is accepted and one write event has arrived, as the new socket is
    // writable from the start.
    EXPECT_TRUE(hub.WaitUntil([&] { return data != kInvalidSocket && log.Count(kEventWrite) == 1; }, kLong));
    ASSERT_EQ(peer.SendAll(c, "hello world", 11, kLong), 0);
    EXPECT_TRUE(hub.WaitUntil([&] { return received.size() == 11; }, kLong));
    EXPECT_EQ(received, "hello world");
    // Eleven bytes read three at a time need at least four reads (3+3+3+2), so the read event must
    // fire at least four times.
    EXPECT_GE(log.Count(kEventRead), 4);

    peer.Close(c);
    EXPECT_TRUE(hub.WaitUntil([&] { return log.Count(kEventClose) == 1; }, kLong));
    // The close is reported once; the socket is not watched any more.
    hub.Pump(100);
    EXPECT_EQ(log.Count(kEventClose), 1);
    // The handler never closes data, so the test closes it here.
    hub.Close(data);
}

TEST(SocketHubEvents, ClientConnectEventsIncludingRefusal)
{
    SocketHub hub;
    int err = 0;
    Socket l = hub.ListenOn("127.0.0.1", 0, 1, &err);
    uint32_t loop = htonl(INADDR_LOOPBACK);

    EventLog ok;
    Socket c = hub.CreateStream(&err);
    // Registering before connecting makes the connect outcome arrive as an event.
    ASSERT_EQ(hub.Select(c, 51, [&](Socket, int ev, int e) { ok.events.push_back({ev, e}); }), 0);
    int rc = hub.Connect(c, loop, LocalPort(l));
    // A non-blocking connect to loopback may finish at once or report kErrWouldBlock.
    EXPECT_TRUE(rc == 0 || rc == kErrWouldBlock) << rc;
    EXPECT_TRUE(hub.WaitUntil([&] { return ok.Count(kEventWrite) == 1; }, kLong));
    ASSERT_GE(ok.events.size(), 2u);
    // On success the connect event comes first with error 0, followed by the first write event.
    EXPECT_EQ(ok.events[0], std::make_pair(kEventConnect, 0));
    EXPECT_EQ(ok.events[1], std::make_pair(kEventWrite, 0));

    EventLog refused;
    Socket r = hub.CreateStream(&err);
    hub.Select(r, 51, [&](Socket, int ev, int e) { refused.events.push_back({ev, e}); });
    rc = hub.Connect(r, loop, RefusedPort());
    // A refused connect either fails at once or arrives later as exactly one connect event
    // carrying kErrConnRefused, with no other events.
    if (rc == kErrWouldBlock)
    {
        EXPECT_TRUE(hub.WaitUntil([&] { return !refused.events.empty(); }, kLong));
        ASSERT_EQ(refused.events.size(), 1u);
        EXPECT_EQ(refused.events[0], std::make_pair(kEventConnect, kErrConnRefused));
    }
    else
        EXPECT_EQ(rc, kErrConnRefused);
}

TEST(SocketHubEvents, AWaitPumpsOnlyItsOwnHub)
{
    SocketHub a;
    SocketHub b;
    int err = 0;
    Socket la = a.CreateStream(&err);
    Socket lb = b.CreateStream(&err);
    int acceptsA = 0;
    int acceptsB = 0;
    a.Select(la, kEventAccept, [&](Socket s, int, int) {
        ++acceptsA;
        a.Accept(s, &err);
    });
    b.Select(lb, kEventAccept, [&](Socket s, int, int) {
        ++acceptsB;
        b.Accept(s, &err);
    });
    for (auto [hub, s] : {std::pair{&a, la}, std::pair{&b, lb}})
    {
        hub->Bind(s, htonl(INADDR_LOOPBACK), 0);
        hub->Listen(s, 4);
    }
    SocketHub clients;
    Socket ca = clients.ConnectTo("127.0.0.1", LocalPort(la), kLong, &err);
    Socket cb = clients.ConnectTo("127.0.0.1", LocalPort(lb), kLong, &err);
    ASSERT_NE(ca, kInvalidSocket);
    ASSERT_NE(cb, kInvalidSocket);
    // Both listeners have a pending connection, but waiting on a runs only a's handler. b's accept
    // stays pending until b itself waits.
    EXPECT_TRUE(a.WaitUntil([&] { return acceptsA == 1; }, kLong));
    a.Pump(100);
    EXPECT_EQ(acceptsB, 0);
    EXPECT_TRUE(b.WaitUntil([&] { return acceptsB == 1; }, kLong));
}

TEST(SocketHubEvents, QtEventLoopDeliversEventsAndTimers)
{
    // The attachment lets the Qt event loop deliver the hub's socket events and timers, so this
    // test never calls WaitUntil or Pump.
    QCoreApplication& app = App();
    SocketHub hub;
    QtSocketHubAttachment attachment(hub);
    int err = 0;
    Socket l = hub.CreateStream(&err);
    std::string received;
    bool closed = false;
    hub.Select(l, 59, [&](Socket s, int ev, int) {
        if (ev == kEventAccept)
            hub.Accept(s, &err);
        else if (ev == kEventRead)
        {
            char buf[64];
            int e = 0;
            long n;
            // Drains the socket within one event. The loop stops on 0 (peer closed) or on -1 (no
            // more data for now).
            while ((n = hub.Receive(s, buf, sizeof buf, &e)) > 0)
                received.append(buf, static_cast<size_t>(n));
            // The peer closes right after sending, so end of stream can be seen here before any
            // close event. Either path sets closed.
            if (n == 0)
            {
                hub.Close(s);  // closing inside the handler is allowed
                closed = true;
            }
        }
        else if (ev == kEventClose)
        {
            hub.Close(s);
            closed = true;
        }
    });
    hub.Bind(l, htonl(INADDR_LOOPBACK), 0);
    hub.Listen(l, 1);
    bool timerFired = false;
    hub.StartTimer(20, [&] { timerFired = true; });

    // The client runs its own hub on another thread, so its blocking calls never need the main
    // thread's Qt loop.
    std::thread client([port = LocalPort(l)] {
        SocketHub own;
        int e = 0;
        Socket c = own.ConnectTo("127.0.0.1", port, kLong, &e);
        own.SendAll(c, "over the loop", 13, kLong);
        own.Close(c);
    });
    QElapsedTimer t;
    t.start();
    // Runs the Qt loop in slices of at most 50 ms until both the close and the 20 ms timer have
    // been seen, or kLong ms have passed.
    while (!(closed && timerFired) && t.elapsed() < kLong)
        app.processEvents(QEventLoop::WaitForMoreEvents, 50);
    // The join comes before the checks so the client has finished sending and closing.
    client.join();
    EXPECT_EQ(received, "over the loop");
    EXPECT_TRUE(closed);
    EXPECT_TRUE(timerFired);
}
