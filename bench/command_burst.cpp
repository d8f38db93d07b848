// Command burst: a client writes N NOOP lines in one go (1,000,000 by default,
// or the count given as the first argument) and reads the replies on another
// thread, against the application's command socket driven by the 50 ms tick
// on a Qt event loop. Run twice: logs off, then day and technical logs on (in
// a temporary folder). Printed per run: lines per second, the longest gap
// between two ticks during the burst (the tick's own period is the floor,
// 50 ms) and the ratio of that gap to the period.
#include "core/cardovelline_app.h"
#include "core/command_socket.h"

#include <QCoreApplication>
#include <QTimer>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

struct Figures
{
    double dLinesPerSecond = 0;
    double dLongestTickGapMs = 0;
    int nAnswered = 0;
};

int Connect(int port)
{
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0)
    {
        ::close(s);
        return -1;
    }
    timeval tv{60, 0};
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return s;
}

Figures RunBurst(int count, bool logs, const std::string& logFolder, int argc, char** argv)
{
    QCoreApplication qapp(argc, argv);
    CCardovellineApp app;
    app.m_bLogEnable = logs;
    app.m_bTechLogEnable = logs;
    app.m_strLogPath = logFolder + "/";
    app.m_strThisPCsIP = "127.0.0.1";
    app.m_strIncomingPort = "0";
    std::atomic<bool> bursting{false};
    Clock::time_point lastTick = Clock::now();
    double longestGapMs = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        if (bursting)
            longestGapMs = std::max(longestGapMs, std::chrono::duration<double, std::milli>(now - lastTick).count());
        lastTick = now;
        app.OnTimer();
    });
    tick.start(CCardovellineApp::kTimerPeriodMs);
    app.OnTimer(); // the first tick makes the socket
    const int port = app.m_pSocket->ListeningPort();

    Figures f;
    std::thread client([&] {
        int s = Connect(port);
        if (s >= 0)
        {
            std::string burst;
            burst.reserve(static_cast<size_t>(count) * 24);
            for (int i = 0; i < count; ++i)
                burst += "C 1 " + std::to_string(i) + " 0 NOOP\n";
            const auto start = Clock::now();
            bursting = true;
            std::thread writer([&] {
                size_t done = 0;
                while (done < burst.size())
                {
                    ssize_t n = ::send(s, burst.data() + done, burst.size() - done, MSG_NOSIGNAL);
                    if (n <= 0)
                        break;
                    done += static_cast<size_t>(n);
                }
            });
            char buffer[1 << 16];
            while (f.nAnswered < count)
            {
                ssize_t n = ::recv(s, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                f.nAnswered += static_cast<int>(std::count(buffer, buffer + n, '\n'));
            }
            bursting = false;
            f.dLinesPerSecond = f.nAnswered / std::chrono::duration<double>(Clock::now() - start).count();
            writer.join();
            ::close(s);
        }
        QMetaObject::invokeMethod(&qapp, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    qapp.exec();
    client.join();
    tick.stop();
    f.dLongestTickGapMs = longestGapMs;
    return f;
}

void Print(const char* name, const Figures& f, int count)
{
    std::printf("%-10s %10.0f lines/s  longest tick gap %7.1f ms (%.2f x the period)  answered %d of %d\n", name,
                f.dLinesPerSecond, f.dLongestTickGapMs, f.dLongestTickGapMs / CCardovellineApp::kTimerPeriodMs,
                f.nAnswered, count);
}
} // namespace

int main(int argc, char** argv)
{
    int count = argc > 1 ? std::atoi(argv[1]) : 1000000;
    if (count <= 0)
        count = 1000000;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::string folder = (std::filesystem::temp_directory_path() / "cardovelline-burst-XXXXXX").string();
    if (!mkdtemp(folder.data()))
        return 1;
    const Figures off = RunBurst(count, false, folder, argc, argv);
    const Figures on = RunBurst(count, true, folder, argc, argv);
    std::filesystem::remove_all(folder);
    std::printf("Command burst: %d NOOP lines in one write, replies read as they come (goal: tick gap under 100 ms)\n",
                count);
    Print("logs off", off, count);
    Print("logs on", on, count);
    std::printf("lines per second, logs on / logs off: %.2f\n",
                off.dLinesPerSecond > 0 ? on.dLinesPerSecond / off.dLinesPerSecond : 0.0);
    return off.nAnswered == count && on.nAnswered == count ? 0 : 1;
}
