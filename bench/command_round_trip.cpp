// Command round trip: a client sends NOOP lines one at a time over loopback
// TCP, waiting for each reply, to the application's command socket driven by
// the 50 ms tick on a Qt event loop (10,000 lines by default, or the count
// given as the first argument). Printed: median, p99 and max round-trip time,
// lines per second, and the median's ratio to the tick period (a reply can
// only come on the next tick); then the same client against a bare loopback
// echo server, as the floor.
#include "core/cardovelline_app.h"
#include "core/command_socket.h"
#include "platform/net/socket_errors.h"
#include "platform/net/socket_hub.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

struct Figures
{
    double dMedianMs = 0, dP99Ms = 0, dMaxMs = 0, dLinesPerSecond = 0;
    int nFailures = 0;
};

// Reads one line from the socket (buffering what follows it).
bool ReadLine(net::SocketHub& hub, net::Socket s, std::string& buffer, std::string& line)
{
    for (;;)
    {
        size_t lf = buffer.find('\n');
        if (lf != std::string::npos)
        {
            line = buffer.substr(0, lf);
            buffer.erase(0, lf + 1);
            return true;
        }
        if (hub.WaitReadable(s, 10000) != 0)
            return false;
        char buf[4096];
        int err = 0;
        long n = hub.Receive(s, buf, sizeof buf, &err);
        if (n > 0)
            buffer.append(buf, static_cast<size_t>(n));
        else if (n == 0 || err != net::kErrWouldBlock)
            return false;
    }
}

// The client: count NOOP lines, one at a time.
Figures RunClient(int port, int count)
{
    Figures f;
    net::SocketHub hub;
    int err = 0;
    net::Socket s = hub.ConnectTo("127.0.0.1", static_cast<uint16_t>(port), 10000, &err);
    if (s == net::kInvalidSocket)
    {
        f.nFailures = count;
        return f;
    }
    std::vector<double> ms;
    ms.reserve(static_cast<size_t>(count));
    std::string buffer, line;
    auto start = Clock::now();
    for (int i = 0; i < count; ++i)
    {
        std::string request = "C 1 1 " + std::to_string(i) + " NOOP\n";
        auto t0 = Clock::now();
        if (hub.SendAll(s, request.data(), request.size(), 10000) != 0 || !ReadLine(hub, s, buffer, line) ||
            line != "R2 1 1 " + std::to_string(i) + " Success. NOOP.")
        {
            ++f.nFailures;
            continue;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    hub.Close(s);
    if (ms.empty())
        return f;
    std::sort(ms.begin(), ms.end());
    f.dMedianMs = ms[ms.size() / 2];
    f.dP99Ms = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    f.dMaxMs = ms.back();
    f.dLinesPerSecond = ms.size() / seconds;
    return f;
}

// A bare server that answers every line at once, on its own thread.
void RunEchoServer(net::SocketHub& hub, net::Socket listening, std::atomic<bool>& stop)
{
    int err = 0;
    net::Socket s = hub.AcceptWait(listening, 10000, &err);
    if (s == net::kInvalidSocket)
        return;
    std::string buffer, line;
    while (!stop && ReadLine(hub, s, buffer, line))
    {
        std::string id = line.substr(6, line.rfind(' ') - 6);
        std::string reply = "R2 1 1 " + id + " Success. NOOP.\n";
        if (hub.SendAll(s, reply.data(), reply.size(), 10000) != 0)
            break;
    }
}

void Print(const char* name, const Figures& f)
{
    std::printf("%-28s median %8.3f ms  p99 %8.3f ms  max %8.3f ms  %10.1f lines/s  failures %d\n", name,
                f.dMedianMs, f.dP99Ms, f.dMaxMs, f.dLinesPerSecond, f.nFailures);
}
} // namespace

int main(int argc, char** argv)
{
    int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    if (count <= 0)
        count = 10000;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication qapp(argc, argv);

    // The server side: the application object's tick every 50 ms.
    CCardovellineApp app;
    app.m_bLogEnable = false;
    app.m_bTechLogEnable = false;
    app.m_strThisPCsIP = "127.0.0.1";
    app.m_strIncomingPort = "0";
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { app.OnTimer(); });
    tick.start(CCardovellineApp::kTimerPeriodMs);
    app.OnTimer();  // the first tick makes the socket
    int port = app.m_pSocket->ListeningPort();

    Figures server;
    std::thread client([&] {
        server = RunClient(port, count);
        QMetaObject::invokeMethod(&qapp, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    qapp.exec();
    client.join();
    tick.stop();

    // The floor: the same client against a bare echo server.
    net::SocketHub echoHub;
    int err = 0;
    net::Socket listening = echoHub.ListenOn("127.0.0.1", 0, 1, &err);
    std::atomic<bool> stop{false};
    int echoPort = net::LocalPort(listening);
    std::thread echo([&] { RunEchoServer(echoHub, listening, stop); });
    Figures floor = RunClient(echoPort, count);
    stop = true;
    echo.join();

    std::printf("Command round trip, %d NOOP lines, one at a time\n", count);
    Print("server (50 ms tick)", server);
    Print("bare echo server (floor)", floor);
    std::printf("median / tick period: %.2f   server median / floor median: %.1f\n",
                server.dMedianMs / CCardovellineApp::kTimerPeriodMs,
                floor.dMedianMs > 0 ? server.dMedianMs / floor.dMedianMs : 0.0);
    return server.nFailures == 0 && floor.nFailures == 0 ? 0 : 1;
}
