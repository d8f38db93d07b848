// The command socket over real loopback TCP, pumped by hand (no event loop).
#include "core/command_socket.h"
#include "platform/net/socket_errors.h"
#include "platform/net/socket_hub.h"
#include "support/server_process.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <chrono>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace
{
constexpr int kLong = 15000;

// Pumps the socket until pred() holds or the time-out ends.
template <class Pred>
bool PumpUntil(CMyAyncSocket& sock, Pred pred, int timeoutMs = kLong)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        sock.Pump(20);
    }
    return true;
}

// An automation client on its own hub.
struct Client
{
    net::SocketHub hub;
    net::Socket s = net::kInvalidSocket;

    explicit Client(int port)
    {
        int err = 0;
        s = hub.ConnectTo("127.0.0.1", static_cast<uint16_t>(port), kLong, &err);
        EXPECT_NE(s, net::kInvalidSocket) << err;
    }
    void Send(const std::string& text) { EXPECT_EQ(hub.SendAll(s, text.data(), text.size(), kLong), 0); }
    // Reads what is there (waiting up to timeoutMs for something); "" when the
    // server closed the connection or nothing came.
    std::string Read(int timeoutMs = kLong)
    {
        if (hub.WaitReadable(s, timeoutMs) != 0)
            return "";
        char buf[65536];
        int err = 0;
        long n = hub.Receive(s, buf, sizeof buf, &err);
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    }
    // True when the server closed this connection.
    bool ClosedByServer()
    {
        if (hub.WaitReadable(s, kLong) != 0)
            return false;
        char c;
        int err = 0;
        return hub.Receive(s, &c, 1, &err) <= 0 && err != net::kErrWouldBlock;
    }
};

struct ListeningSocket : ::testing::Test
{
    CMyAyncSocket sock;
    std::vector<std::string> notes;
    int port = 0;

    void SetUp() override
    {
        sock.SetTechLogSink([this](const std::string& n) { notes.push_back(n); });
        sock.Listen("127.0.0.1", 0);
        port = sock.ListeningPort();
        ASSERT_NE(port, 0);
    }
    bool Connected() { return PumpUntil(sock, [&] { return sock.IsConnected(); }); }
};
} // namespace

TEST_F(ListeningSocket, FilesCommandLinesKeepsReplyLinesAndIgnoresTheRest)
{
    Client c(port);
    ASSERT_TRUE(Connected());
    c.Send("C 1 2 3 NOOP\r\nR2 0 0 0 Success. NOOP.\nX 1 2 3 NOOP\nC 4 5 6 GetVersions\n");
    ASSERT_TRUE(PumpUntil(sock, [&] { return sock.ReceivedLines().size() == 2; }));
    EXPECT_EQ(sock.ReceivedLines()[0], "C 1 2 3 NOOP\r");
    EXPECT_EQ(sock.ReceivedLines()[1], "C 4 5 6 GetVersions");
    EXPECT_TRUE(sock.GetReply());
    EXPECT_EQ(sock.m_strLastReply, "R2 0 0 0 Success. NOOP.");
    EXPECT_EQ(sock.m_nReplyCode, 2);

    sock.SetWaitTimes(CMyAyncSocket::kWaitMs, CMyAyncSocket::kWaitMs, 200);
    EXPECT_FALSE(sock.GetReply());
    EXPECT_EQ(sock.m_strLastReply, "");
}

TEST_F(ListeningSocket, ALineInTwoWritesRunsOnceWhole)
{
    Client c(port);
    ASSERT_TRUE(Connected());
    c.Send("C 1 2 3 Qu");
    sock.Pump(100);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    sock.Pump(100);
    EXPECT_TRUE(sock.ReceivedLines().empty());
    c.Send("eue Filename=a.mpg\n");
    ASSERT_TRUE(PumpUntil(sock, [&] { return !sock.ReceivedLines().empty(); }));
    sock.Pump(100);
    ASSERT_EQ(sock.ReceivedLines().size(), 1u);
    EXPECT_EQ(sock.ReceivedLines()[0], "C 1 2 3 Queue Filename=a.mpg");
}

TEST_F(ListeningSocket, GarbageAndAnOverlongLineLeaveTheNextGoodLineWorking)
{
    Client c(port);
    ASSERT_TRUE(Connected());
    // 1 MB without a line feed, from another thread: the server must read it
    // while it arrives.
    std::atomic<bool> sent{false};
    std::thread big([&] {
        c.Send(std::string(1 << 20, 'C'));
        sent = true;
    });
    ASSERT_TRUE(PumpUntil(sock, [&] { return sent.load(); }));
    big.join();
    sock.Pump(100);
    // The line feed of binary garbage with a zero byte ends the over-long
    // line, which is filed as an invalid one; the garbage line itself does
    // not begin with "C".
    c.Send(std::string("\x01\x02garbage\0more\n", 15));
    sock.Pump(200);
    c.Send("\nC 1 2 3 NOOP\n");
    ASSERT_TRUE(PumpUntil(sock, [&] { return sock.ReceivedLines().size() >= 2; }));
    sock.Pump(100);
    EXPECT_EQ(sock.ReceivedLines(), (std::deque<std::string>{std::string("C 0 0 0 ") + CMyAyncSocket::kInvalidLineKeyword,
                                                             "C 1 2 3 NOOP"}));
    EXPECT_TRUE(sock.IsConnected());
}

TEST_F(ListeningSocket, SendLineSendsTheTextUnchanged)
{
    EXPECT_TRUE(sock.SendLine(""));
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(sock.SendLine("R2 1 2 3 Success. NOOP.\n"));  // no client yet: fails at once
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));

    Client c(port);
    ASSERT_TRUE(Connected());
    EXPECT_TRUE(sock.SendLine(""));
    EXPECT_TRUE(sock.SendLine("R2 1 2 3 Success. NOOP.\n"));
    EXPECT_EQ(sock.LastSendError(), 0);
    EXPECT_EQ(c.Read(), "R2 1 2 3 Success. NOOP.\n");

    // Quit says "QUIT" (no line feed) and closes the connection.
    sock.Quit();
    EXPECT_FALSE(sock.IsConnected());
    EXPECT_EQ(c.Read(), "QUIT");
    EXPECT_TRUE(c.ClosedByServer());
}

TEST_F(ListeningSocket, ASecondClientReplacesTheFirstAndReconnectWorks)
{
    Client first(port);
    ASSERT_TRUE(Connected());
    first.Send("C 1 1 1 FromFirst\n");
    ASSERT_TRUE(PumpUntil(sock, [&] { return sock.ReceivedLines().size() == 1; }));

    // The first client's line not taken yet is dropped with its connection:
    // its reply would go to the second client.
    Client second(port);
    second.Send("C 2 2 2 FromSecond\n");
    ASSERT_TRUE(PumpUntil(sock, [&] { return sock.ReceivedLines() == std::deque<std::string>{"C 2 2 2 FromSecond"}; }));
    ASSERT_FALSE(notes.empty());
    EXPECT_NE(notes.back().find("1 of its lines dropped"), std::string::npos) << notes.back();
    EXPECT_TRUE(first.ClosedByServer());  // the old connection is closed, not leaked
    ASSERT_TRUE(sock.SendLine("R2 2 2 2 Success. NOOP.\n"));
    EXPECT_EQ(second.Read(), "R2 2 2 2 Success. NOOP.\n");

    // The client goes away; the next one is served.
    second.hub.Close(second.s);
    ASSERT_TRUE(PumpUntil(sock, [&] { return !sock.IsConnected(); }));
    EXPECT_FALSE(sock.SendLine("R2 2 2 2 Success. NOOP.\n"));
    // A client that closed is not replaced: its lines still run.
    Client third(port);
    third.Send("C 3 3 3 FromThird\n");
    ASSERT_TRUE(PumpUntil(sock, [&] { return sock.ReceivedLines().size() == 2; }));

    // A reset connection is closed too, and the server keeps listening.
    linger hard{1, 0};
    setsockopt(third.s, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    third.hub.Close(third.s);
    ASSERT_TRUE(PumpUntil(sock, [&] { return !sock.IsConnected(); }));
    Client fourth(port);
    fourth.Send("C 4 4 4 FromFourth\n");
    ASSERT_TRUE(PumpUntil(sock, [&] { return sock.ReceivedLines().size() == 3; }));
}

// Sends never wait: what a peer does not read waits in the output buffer; a
// peer that takes nothing for the send wait is given up, and so is one whose
// unread replies outgrow the buffer.
TEST_F(ListeningSocket, APeerThatStopsReadingIsGivenUpWithoutBlockingTheSender)
{
    Client c(port);
    ASSERT_TRUE(Connected());
    sock.SetWaitTimes(500, CMyAyncSocket::kWaitMs, CMyAyncSocket::kWaitMs);
    const std::string line = std::string(99, 'R') + "\n";
    // Until the kernel's buffers (which grow as they fill) take nothing more
    // and the output buffer holds a good part of its bound.
    const size_t fill = CMyAyncSocket::kMaxPendingSendBytes * 3 / 4;
    for (int round = 0; round < 200; ++round)
    {
        while (sock.PendingSendBytes() < fill)
            ASSERT_TRUE(sock.SendLine(line));
        const size_t before = sock.PendingSendBytes();
        sock.Pump(20);
        sock.FlushPending();
        if (sock.PendingSendBytes() == before)
            break;
    }
    ASSERT_GE(sock.PendingSendBytes(), fill / 2);
    EXPECT_TRUE(sock.IsConnected());
    ASSERT_TRUE(PumpUntil(sock, [&] {
        sock.FlushPending();
        return !sock.IsConnected();
    }));
    EXPECT_EQ(sock.LastSendError(), net::kErrWouldBlock);
    ASSERT_FALSE(notes.empty());
    EXPECT_NE(notes.back().find("took no data"), std::string::npos) << notes.back();

    Client d(port);
    ASSERT_TRUE(Connected());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(sock.SendLine(std::string(CMyAyncSocket::kMaxPendingSendBytes + 1, 'R')));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_FALSE(sock.IsConnected());
    EXPECT_TRUE(d.ClosedByServer());
    EXPECT_NE(notes.back().find("read none"), std::string::npos) << notes.back();
}

// A web page can make a browser post to the port; the request's body could
// hold a command line. Such a connection is closed before any line is filed.
TEST_F(ListeningSocket, AConnectionThatSpeaksHttpIsClosed)
{
    const char* const requests[] = {
        "POST / HTTP/1.1\r\nHost: 127.0.0.1:60100\r\nContent-Length: 32\r\n\r\nC 1 1 1 Spawn Command=/bin/true;\n",
        "GET /?C%201%201%201%20NOOP HTTP/1.1\r\nHost: x\r\n\r\n",
        "Host: 127.0.0.1\r\nC 1 1 1 NOOP\n",
    };
    for (const char* request : requests)
    {
        Client c(port);
        ASSERT_TRUE(Connected()) << request;
        c.Send(request);
        EXPECT_TRUE(PumpUntil(sock, [&] { return !sock.IsConnected(); })) << request;
        EXPECT_TRUE(c.ClosedByServer()) << request;
        EXPECT_TRUE(sock.ReceivedLines().empty()) << request;
        ASSERT_FALSE(notes.empty());
        EXPECT_NE(notes.back().find("HTTP"), std::string::npos) << notes.back();
    }
    // A command client is still served.
    Client c(port);
    c.Send("C 1 2 3 NOOP\n");
    ASSERT_TRUE(PumpUntil(sock, [&] { return sock.ReceivedLines().size() == 1; }));
}

// A line too long to keep is filed as the invalid-line keyword with its header,
// so the interpreter can answer it; the lines around it are kept.
TEST_F(ListeningSocket, AnOverlongLineIsFiledForAnAnswerOnceItsLineFeedCame)
{
    Client c(port);
    ASSERT_TRUE(Connected());
    c.Send("C 1 1 1 NOOP\nC 4 5 6 Queue Filename=" + std::string(20000, 'a'));
    ASSERT_TRUE(PumpUntil(sock, [&] { return sock.ReceivedLines().size() == 1; }));
    sock.Pump(100);
    EXPECT_EQ(sock.ReceivedLines().size(), 1u);
    c.Send("a\nC 7 8 9 NOOP\n");
    ASSERT_TRUE(PumpUntil(sock, [&] { return sock.ReceivedLines().size() == 3; }));
    EXPECT_EQ(sock.ReceivedLines()[1], std::string("C 4 5 6 ") + CMyAyncSocket::kInvalidLineKeyword);
    EXPECT_EQ(sock.ReceivedLines()[2], "C 7 8 9 NOOP");
}

// A client that sends faster than the tick takes lines is slowed by TCP:
// the server holds a bounded number of lines, and none is lost or reordered.
TEST_F(ListeningSocket, AFloodIsHeldBackNotDroppedAndTheListStaysBounded)
{
    Client c(port);
    ASSERT_TRUE(Connected());
    constexpr int kLines = 200000;
    std::atomic<bool> sent{false};
    std::thread writer([&] {
        std::string all;
        for (int i = 0; i < kLines; ++i)
            all += "C 1 " + std::to_string(i) + " 0 NOOP\n";
        c.Send(all);
        sent = true;
    });
    // Read without taking: the list stops at its bound (plus one block).
    sock.Pump(200);
    ASSERT_TRUE(PumpUntil(sock, [&] { return sock.ReceivedLines().size() >= CMyAyncSocket::kMaxReceivedLines; }));
    for (int i = 0; i < 5; ++i)
        sock.Pump(50);
    EXPECT_LT(sock.ReceivedLines().size(), CMyAyncSocket::kMaxReceivedLines + CCommandFramer::kMaxLine / 6);
    // Taking lines lets the rest in, in order.
    int next = 0;
    std::string line;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(4 * kLong);
    while (next < kLines && std::chrono::steady_clock::now() < end)
    {
        while (sock.TakeCommandLine(line))
        {
            ASSERT_EQ(line, "C 1 " + std::to_string(next) + " 0 NOOP");
            ++next;
        }
        sock.Pump(5);
    }
    writer.join();
    EXPECT_EQ(next, kLines);
}

TEST_F(ListeningSocket, LinesFromSeveralThreadsNeverInterleave)
{
    Client c(port);
    ASSERT_TRUE(Connected());
    constexpr int kLines = 3000;
    // The reader runs on its own thread so the senders are never blocked by it.
    std::string received;
    std::thread reader([&] {
        const size_t want = 3u * kLines;
        size_t lines = 0;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(4 * kLong);
        while (lines < want && std::chrono::steady_clock::now() < end)
        {
            std::string part = c.Read(200);
            lines += static_cast<size_t>(std::count(part.begin(), part.end(), '\n'));
            received += part;
        }
    });
    auto sender = [&](int id) {
        for (int i = 0; i < kLines; ++i)
        {
            std::string line = "R1 " + std::to_string(id) + " " + std::to_string(i) + " 0 " + std::string(40 + i % 50, 'a' + id) + "\n";
            EXPECT_TRUE(sock.SendLine(line));
        }
    };
    std::thread w1(sender, 1);
    std::thread w2(sender, 2);
    sender(0);  // the owner thread sends too
    w1.join();
    w2.join();
    reader.join();

    std::map<int, int> next;  // per sender: the next expected number
    size_t pos = 0;
    int count = 0;
    while (pos < received.size())
    {
        size_t lf = received.find('\n', pos);
        ASSERT_NE(lf, std::string::npos);
        std::string line = received.substr(pos, lf - pos);
        pos = lf + 1;
        int id = -1, n = -1;
        ASSERT_EQ(sscanf(line.c_str(), "R1 %d %d 0 ", &id, &n), 2) << line;
        std::string fill = line.substr(line.rfind(' ') + 1);
        EXPECT_EQ(fill, std::string(40 + n % 50, 'a' + id)) << line;
        EXPECT_EQ(n, next[id]++) << line;
        ++count;
    }
    EXPECT_EQ(count, 3 * kLines);
}

TEST(CommandSocket, AFailedBindIsNoted)
{
    net::SocketHub hub;
    int err = 0;
    net::Socket taken = hub.ListenOn("127.0.0.1", 0, 1, &err);
    CMyAyncSocket sock;
    std::vector<std::string> notes;
    sock.SetTechLogSink([&](const std::string& n) { notes.push_back(n); });
    sock.Listen("127.0.0.1", net::LocalPort(taken));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find(": address in use; retrying every 5 s"), std::string::npos) << notes[0];
}

TEST(CommandSocket, ClientModeConnectsToAListener)
{
    for (const char* host : {"127.0.0.1", "localhost"})
    {
        net::SocketHub station;
        int err = 0;
        net::Socket l = station.ListenOn("127.0.0.1", 0, 1, &err);
        CMyAyncSocket sock;
        EXPECT_TRUE(sock.Connect(host, net::LocalPort(l)));
        // A reply made before the connection is up waits for it.
        ASSERT_TRUE(sock.SendLine("R1 1 2 3 Early.\n"));
        net::Socket peer = station.AcceptWait(l, kLong, &err);
        ASSERT_NE(peer, net::kInvalidSocket) << host;
        ASSERT_TRUE(PumpUntil(sock, [&] { return sock.IsConnected(); })) << host;
        ASSERT_TRUE(sock.SendLine("R2 1 2 3 Success. NOOP.\n"));
        std::string got;
        const std::string want = "R1 1 2 3 Early.\nR2 1 2 3 Success. NOOP.\n";
        for (int i = 0; i < 50 && got.size() < want.size(); ++i)
        {
            sock.Pump(20);
            if (station.WaitReadable(peer, 100) != 0)
                continue;
            char buf[128];
            long n = station.Receive(peer, buf, sizeof buf, &err);
            got.append(buf, n > 0 ? static_cast<size_t>(n) : 0);
        }
        EXPECT_EQ(got, want) << host;
        ASSERT_EQ(station.SendAll(peer, "C 7 8 9 NOOP\n", 13, kLong), 0);
        ASSERT_TRUE(PumpUntil(sock, [&] { return !sock.ReceivedLines().empty(); }));
        EXPECT_EQ(sock.ReceivedLines()[0], "C 7 8 9 NOOP");
    }
}

TEST(CommandSocket, ARefusedConnectIsNotRetried)
{
    net::SocketHub station;
    int err = 0;
    net::Socket l = station.ListenOn("127.0.0.1", 0, 1, &err);
    uint16_t port = net::LocalPort(l);
    station.Close(l);

    CMyAyncSocket sock;
    std::vector<std::string> notes;
    sock.SetTechLogSink([&](const std::string& n) { notes.push_back(n); });
    EXPECT_TRUE(sock.Connect("127.0.0.1", port));
    ASSERT_TRUE(PumpUntil(sock, [&] { return !notes.empty(); }));
    EXPECT_NE(notes[0].find("10061"), std::string::npos) << notes[0];
    EXPECT_FALSE(sock.IsConnected());

    // A listener that appears later never sees a second attempt.
    l = station.ListenOn("127.0.0.1", port, 1, &err);
    ASSERT_NE(l, net::kInvalidSocket);
    sock.Pump(300);
    EXPECT_EQ(station.AcceptWait(l, 300, &err), net::kInvalidSocket);
    EXPECT_EQ(err, net::kErrTimedOut);
}

TEST(CommandSocket, AConnectThatNeverCompletesTimesOutAndCloses)
{
    // A listener that never accepts, its queue filled: further connects hang.
    net::SocketHub station;
    int err = 0;
    net::Socket l = station.ListenOn("127.0.0.1", 0, 0, &err);
    uint16_t port = net::LocalPort(l);
    std::vector<net::Socket> fillers;
    for (int i = 0; i < 8; ++i)
    {
        net::Socket s = station.ConnectTo("127.0.0.1", port, 1000, &err);
        if (s == net::kInvalidSocket)
            break;
        fillers.push_back(s);
    }
    if (err != net::kErrTimedOut)
        GTEST_SKIP() << "this kernel completes every loopback connect";

    CMyAyncSocket sock;
    std::vector<std::string> notes;
    sock.SetTechLogSink([&](const std::string& n) { notes.push_back(n); });
    sock.SetWaitTimes(CMyAyncSocket::kWaitMs, 500, CMyAyncSocket::kWaitMs);
    EXPECT_TRUE(sock.Connect("127.0.0.1", port));
    EXPECT_TRUE(sock.SendLine("R2 1 2 3 x\n"));  // still connecting: it waits
    ASSERT_TRUE(PumpUntil(sock, [&] { return !notes.empty(); }));
    EXPECT_NE(notes[0].find("within 500 ms"), std::string::npos) << notes[0];
    EXPECT_FALSE(sock.IsConnected());
    EXPECT_FALSE(sock.SendLine("R2 1 2 3 x\n"));
}

// A port another program holds: said once through the alert sink, tried again
// every retry period without blocking, listening (and said so) once free; an
// address that is not this host's is said with its own cause.
TEST(CommandSocketListen, APortHeldElsewhereIsSaidOnceAndTakenOnceFree)
{
    // A port below the ephemeral range, so no outgoing connection of another
    // program takes it between the holder's close and the retry.
    net::SocketHub other;
    int err = 0;
    const int port = testsupport::ServerProcess::FreePort();
    net::Socket holder = other.ListenOn("127.0.0.1", static_cast<uint16_t>(port), 1, &err);
    ASSERT_NE(holder, net::kInvalidSocket) << err;

    CMyAyncSocket sock;
    std::vector<std::string> alerts;
    sock.SetAlertSink([&](const std::string& a) { alerts.push_back(a); });
    sock.SetListenRetryMs(100);
    sock.Listen("127.0.0.1", port);
    EXPECT_EQ(sock.ListeningPort(), 0);
    const std::string where = "127.0.0.1:" + std::to_string(port);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].rfind("Cannot listen on " + where + ": address in use; retrying every 1 s. ", 0), 0u) << alerts[0];
    EXPECT_NE(alerts[0].find("second server started in the same working folder"), std::string::npos);

    // Tries while the port is held: none blocks, none says it again.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(110));
        sock.RetryListenWhenDue();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(sock.ListeningPort(), 0);
    EXPECT_EQ(alerts.size(), 1u);

    other.Close(holder);
    const auto freed = std::chrono::steady_clock::now();
    while (sock.ListeningPort() == 0 && std::chrono::steady_clock::now() - freed < std::chrono::seconds(10))
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        sock.RetryListenWhenDue();
    }
    ASSERT_EQ(sock.ListeningPort(), port);
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[1], "Listening on " + where + " now");
    Client c(port);
    EXPECT_TRUE(PumpUntil(sock, [&] { return sock.IsConnected(); }));
    sock.RetryListenWhenDue();
    EXPECT_EQ(alerts.size(), 2u);

    CMyAyncSocket elsewhere;
    std::vector<std::string> notes;
    elsewhere.SetTechLogSink([&](const std::string& n) { notes.push_back(n); });  // no alert sink: the log hears it
    elsewhere.Listen("192.0.2.1", 0);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "Cannot listen on 192.0.2.1:0: the address is not one of this host's (error 10049); "
                        "retrying every 5 s");
}
