// Tick cadence of the idle server: the full main window with its 50 ms timer
// runs the application's tick for a while (60 s by default, or the seconds
// given as the first argument) in a temporary working folder. A bare 50 ms Qt
// timer runs at the same time on a thread of its own, so both see the same
// machine over the same window. Printed: the intervals between ticks (median,
// p99, max) and CPU use of each, and the process's resident memory.
#include "core/cardovelline_app.h"
#include "common/time_helpers.h"
#include "platform/sys/headless.h"
#include "ui/windows/main_dialog.h"

#include <QApplication>
#include <QBasicTimer>
#include <QTimer>
#include <QThread>
#include <QTimerEvent>
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace
{
struct Figures
{
    double dMedian = 0, dP99 = 0, dMax = 0, dCpuPercent = 0;
    long nRssKb = 0;
    size_t nTicks = 0;
};

double CpuSeconds()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

long RssKb()
{
    FILE* f = std::fopen("/proc/self/status", "re");
    if (!f)
        return 0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmRSS: %ld", &kb) == 1)
            break;
    std::fclose(f);
    return kb;
}

// Records the time of every call.
struct Recorder
{
    std::vector<int64_t> times;
    void Mark() { times.push_back(GetTicks64()); }
    Figures Summarise(double cpuSeconds, double wallSeconds) const
    {
        std::vector<int64_t> gaps;
        for (size_t i = 1; i < times.size(); ++i)
            gaps.push_back(times[i] - times[i - 1]);
        Figures f;
        f.nTicks = times.size();
        if (gaps.empty())
            return f;
        std::sort(gaps.begin(), gaps.end());
        f.dMedian = static_cast<double>(gaps[gaps.size() / 2]);
        f.dP99 = static_cast<double>(gaps[std::min(gaps.size() - 1, gaps.size() * 99 / 100)]);
        f.dMax = static_cast<double>(gaps.back());
        f.dCpuPercent = 100.0 * cpuSeconds / wallSeconds;
        f.nRssKb = RssKb();
        return f;
    }
};

double ThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The reference: a bare 50 ms timer with nothing to do, living on its own
// thread; it keeps the CPU time that thread spent while it ran.
class CBareTimer : public QObject
{
public:
    Recorder rec;
    QBasicTimer timer;
    double dCpuStart = 0, dCpu = 0;
    void Start()
    {
        dCpuStart = ThreadCpuSeconds();
        timer.start(50, Qt::PreciseTimer, this);
    }
    void Stop()
    {
        timer.stop();
        dCpu = ThreadCpuSeconds() - dCpuStart;
    }
    void timerEvent(QTimerEvent*) override { rec.Mark(); }
};

// The full main window, marking each tick after the application's OnTimer.
class CMeasuredWindow : public CCardovellineDlg
{
public:
    using CCardovellineDlg::CCardovellineDlg;
    Recorder rec;

protected:
    void RefreshFromApp() override
    {
        rec.Mark();
        CCardovellineDlg::RefreshFromApp();
    }
};

void Print(const char* name, const Figures& f)
{
    std::printf("%-22s ticks %6zu  median %5.1f ms  p99 %5.1f ms  max %5.1f ms  cpu %5.2f %%  rss %6ld kB\n", name,
                f.nTicks, f.dMedian, f.dP99, f.dMax, f.dCpuPercent, f.nRssKb);
}
} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    sys::UseOffscreenWhenHeadless();
    QApplication qtApp(argc, argv);

    char tmpl[] = "/tmp/cardovelline-bench-XXXXXX";
    if (!mkdtemp(tmpl))
        return 1;
    std::filesystem::current_path(tmpl);

    std::printf("Tick cadence, idle, %d s, the bare timer and the server at the same time (target period 50 ms)\n",
                seconds);
    QThread referenceThread;
    CBareTimer bare;
    bare.moveToThread(&referenceThread);
    referenceThread.start();
    Figures ref, srv;
    {
        CCardovellineApp app;
        if (!app.StartUp({}))
            return 1;
        app.m_strIncomingPort = std::string("0"); // listen on an ephemeral port, idle
        CMeasuredWindow window(app);
        const double cpu0 = CpuSeconds();
        const int64_t t0 = GetTicks64();
        QMetaObject::invokeMethod(&bare, [&] { bare.Start(); }, Qt::BlockingQueuedConnection);
        window.Start();
        QTimer::singleShot(seconds * 1000, [] { QCoreApplication::exit(0); });
        QApplication::exec();
        QMetaObject::invokeMethod(&bare, [&] { bare.Stop(); }, Qt::BlockingQueuedConnection);
        window.EndProgram();
        const double wall = (GetTicks64() - t0) / 1000.0;
        ref = bare.rec.Summarise(bare.dCpu, wall);
        srv = window.rec.Summarise(CpuSeconds() - cpu0 - bare.dCpu, wall);
    }
    referenceThread.quit();
    referenceThread.wait();
    Print("bare 50 ms Qt timer", ref);
    Print("server tick (OnTimer)", srv);
    if (ref.dMedian > 0)
        std::printf("ratios server/bare: median %.2f  p99 %.2f  max %.2f;  median/50 ms target %.2f\n",
                    srv.dMedian / ref.dMedian, srv.dP99 / ref.dP99, srv.dMax / ref.dMax, srv.dMedian / 50.0);
    std::filesystem::current_path("/");
    std::filesystem::remove_all(tmpl);
    return 0;
}
