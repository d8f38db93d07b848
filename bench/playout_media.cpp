// Play-out benchmarks on the media-graph engine (output-card kind, virtual
// output device), driven through the application's buffer and play passes on
// a 50 ms tick, each figure beside a reference run made in the same call:
//   1. command-to-air latency: from a Play entry ready in the cache to its
//      first frame on the output, over 20 clips (median, max), against a bare
//      GStreamer pipeline's time to its first frame;
//   2. the gap between two consecutive clips, with its parts;
//   3. CPU time while playing a 30 s 720p clip, against gst-launch-1.0 running
//      the elements of the server's play path in the same order (decoder,
//      the grabber's conversion to 32-bit RGB, tee, queues, the conversion to
//      a pixel format the card takes) to a fake sink in real time. The two
//      alternate over several runs; medians and spreads are printed, and the
//      goal is a play CPU of at most 1.2 times the pipeline's. The server's
//      figure also holds what the pipeline has no part in: the 50 ms tick and
//      the virtual card's checksum of every frame.
// The clips are made in a new folder inside the given one (default /tmp),
// removed at the end. Takes about 5 minutes with 3 runs.
// Usage: bench_playout_media [--runs N] [folder]
#include "core/cardovelline_app.h"
#include "queue/queue_entry.h"
#include "platform/fs/path_map.h"
#include "platform/media/device_renderers.h"
#include "platform/media/output_manager.h"
#include "engines/graph.h"

#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace
{
int64_t NowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

double ProcessCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

bool Run(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

struct Bench
{
    CCardovellineApp app;
    std::shared_ptr<media::VirtualOutputDevice> device;
    std::string folder;
    int sequence = 0;

    explicit Bench(const std::string& clips) : folder(clips)
    {
        media::EnableVirtualOutputs("");
        // Clips are named as a client names them: on a mapped drive.
        fsys::SetPathMappings({{"X:", folder}});
        app.m_eGraphType = GRAPH_DECKLINK;
        app.m_bUseLocalCache = false;
        app.RegisterMediaHost();
        media::EnumDeviceFriendlyNames(media::DeviceCategory::DeckLinkVideoOutput, app.m_saVideoOutputDevices);
        media::EnumDeviceFriendlyNames(media::DeviceCategory::AudioRenderer, app.m_saAudioOutputDevices);
        app.m_nDeckLinkPlayVideoDevice = static_cast<int32_t>(app.m_saVideoOutputDevices.size()) - 2;
        app.m_nDeckLinkPlayAudioDevice = static_cast<int32_t>(app.m_saAudioOutputDevices.size()) - 1;
        device = media::FindVirtualOutput(app.m_saVideoOutputDevices[static_cast<size_t>(app.m_nDeckLinkPlayVideoDevice)]);
    }
    // What the Queue command makes of a Play request for a file already local.
    CQueue* Queue(const std::string& name)
    {
        auto* e = new CQueue;
        e->m_nChannel = 1;
        e->m_nSequence = ++sequence;
        e->m_strPath = "X:\\";
        e->m_strFilename = name;
        e->m_eQueueLevelDesired = QL_PLAY;
        e->m_eQueueStatus = QST_COPIED;
        e->m_NotBefore = std::time(nullptr);
        app.m_QueueArray.push_back(e);
        return e;
    }
    void Tick()
    {
        app.m_TickTime = std::time(nullptr);
        app.ProcessBufferQueue();
        app.ProcessPlayQueue();
    }
    // Ticks every 50 ms until `done` or 60 s.
    template <class F> void TickUntil(F done)
    {
        const auto end = Clock::now() + std::chrono::seconds(60);
        while (!done() && Clock::now() < end)
        {
            const auto next = Clock::now() + std::chrono::milliseconds(50);
            Tick();
            std::this_thread::sleep_until(next);
        }
    }
};

// Time to the first frame of a bare pipeline in this process, in ms: from
// building it to its sink's first buffer, at real-time pace like the server.
double ReferenceFirstFrameMs(const std::string& clip)
{
    static std::atomic<int64_t> firstUs{0};
    firstUs = 0;
    const int64_t t0 = NowUs();
    GError* err = nullptr;
    GstElement* pipeline = gst_parse_launch(
        ("filesrc location=\"" + clip + "\" ! decodebin ! videoconvert ! fakesink name=out sync=true signal-handoffs=true")
            .c_str(),
        &err);
    if (!pipeline)
    {
        g_clear_error(&err);
        return 0.0;
    }
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    g_signal_connect(sink, "handoff", G_CALLBACK(+[](GstElement*, GstBuffer*, GstPad*, gpointer) {
                         int64_t zero = 0;
                         firstUs.compare_exchange_strong(zero, NowUs());
                     }),
                     nullptr);
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (firstUs == 0 && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double ms = firstUs ? static_cast<double>(firstUs - t0) / 1000.0 : 0.0;
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ms;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// "median m s (min a, max b)" of a series of seconds.
std::string Spread(const std::vector<double>& v)
{
    if (v.empty())
        return "none";
    char text[96];
    std::snprintf(text, sizeof text, "median %.2f s (min %.2f, max %.2f)", Median(v), *std::min_element(v.begin(), v.end()),
                  *std::max_element(v.begin(), v.end()));
    return text;
}

void Progress(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Progress(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

// CPU seconds (user and system) of a child command, and its wall time.
double ChildCpuSeconds(const std::string& cmd, double* wall)
{
    rusage before{}, after{};
    getrusage(RUSAGE_CHILDREN, &before);
    const int64_t t0 = NowUs();
    Run(cmd);
    getrusage(RUSAGE_CHILDREN, &after);
    *wall = (NowUs() - t0) / 1e6;
    auto secs = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return secs(after.ru_utime) - secs(before.ru_utime) + secs(after.ru_stime) - secs(before.ru_stime);
}

// A made folder that goes with everything in it.
struct WorkFolder
{
    std::string path;
    ~WorkFolder()
    {
        if (!path.empty())
        {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    }
};
} // namespace

int main(int argc, char** argv)
{
    int runs = 3;
    std::string parent = "/tmp";
    for (int i = 1; i < argc; ++i)
    {
        if (std::string(argv[i]) == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            parent = argv[i];
    }
    std::string tmpl = parent + "/cardovelline-bench-XXXXXX";
    WorkFolder work;
    if (!mkdtemp(tmpl.data()))
    {
        std::fprintf(stderr, "cannot make a folder in %s\n", parent.c_str());
        return 1;
    }
    work.path = tmpl;
    const std::string folder = work.path;
    const std::string clip = folder + "/short.avi";
    const std::string hd = folder + "/hd.avi";
    Progress("making the clips in %s", folder.c_str());
    if (!Run("gst-launch-1.0 -q -e videotestsrc num-buffers=25 ! video/x-raw,width=720,height=576,framerate=25/1 ! "
             "jpegenc ! avimux ! filesink location='" + clip + "' >/dev/null 2>&1") ||
        !Run("gst-launch-1.0 -q -e videotestsrc pattern=ball num-buffers=750 ! "
             "video/x-raw,width=1280,height=720,framerate=25/1 ! avenc_mpeg4 bitrate=6000000 ! avimux ! "
             "filesink location='" + hd + "' >/dev/null 2>&1"))
    {
        std::fprintf(stderr, "cannot make the clips with gst-launch-1.0\n");
        return 1;
    }
    Bench bench(folder);
    if (!bench.device)
    {
        std::fprintf(stderr, "no virtual output device\n");
        return 1;
    }

    // 1. Command-to-air latency.
    Progress("1/3 command-to-air latency, 20 clips");
    std::vector<double> latency, reference;
    for (int i = 0; i < 20; ++i)
    {
        bench.device->Clear();
        const int64_t t0 = NowUs();
        CQueue* e = bench.Queue("short.avi");
        bench.TickUntil([&] { return !bench.device->Frames().empty(); });
        if (!bench.device->Frames().empty())
            latency.push_back(static_cast<double>(bench.device->Frames().front().arrivalUs - t0) / 1000.0);
        bench.TickUntil([&] { return e->m_eQueueStatus >= QST_DONE; });
        reference.push_back(ReferenceFirstFrameMs(clip));
    }
    const double latMed = Median(latency);
    const double refMed = Median(reference);
    std::printf("command-to-air latency over %zu clips: median %.1f ms, max %.1f ms; bare pipeline (same process) first frame: "
                "median %.1f ms; ratio %.2f\n",
                latency.size(), latMed, latency.empty() ? 0.0 : *std::max_element(latency.begin(), latency.end()),
                refMed, refMed > 0 ? latMed / refMed : 0.0);

    // 2. Gap between consecutive clips: B is queued while A plays.
    Progress("2/3 gap between two clips");
    bench.device->Clear();
    CQueue* a = bench.Queue("short.avi");
    bench.TickUntil([&] { return a->m_eQueueStatus == QST_PLAYING; });
    CQueue* b = bench.Queue("short.avi");
    int64_t aPlayedUs = 0, bBufferedUs = 0;
    bench.TickUntil(
        [&]
        {
            if (!aPlayedUs && (a->m_eQueueStatus == QST_PLAYED || a->m_eQueueStatus == QST_DONE))
                aPlayedUs = NowUs();
            if (!bBufferedUs && b->m_eQueueStatus >= QST_BUFFERED)
                bBufferedUs = NowUs();
            return b->m_eQueueStatus >= QST_PLAYED;
        });
    std::vector<media::FrameRecord> frames = bench.device->Frames();
    if (frames.size() >= 26)
    {
        const int64_t aLast = frames[24].arrivalUs;
        const int64_t bFirst = frames[25].arrivalUs;
        std::printf("gap between clips: %.1f ms = A's end seen %.1f ms after its last frame (EOS and the next tick) "
                    "+ buffering and start of B %.1f ms (B buffered %.1f ms after A ended); one frame period is "
                    "40 ms; ratio to a frame period %.2f\n",
                    (bFirst - aLast) / 1000.0, (aPlayedUs - aLast) / 1000.0, (bFirst - aPlayedUs) / 1000.0,
                    (bBufferedUs - aPlayedUs) / 1000.0, (bFirst - aLast) / 40000.0);
    }
    else
    {
        std::printf("gap between clips: only %zu frames arrived\n", frames.size());
    }

    // 3. CPU cost of a 30 s 720p clip, the server and the same-work pipeline
    // taking turns.
    const std::string sameWork = "gst-launch-1.0 -q filesrc location='" + hd +
                                 "' ! decodebin ! videoconvert ! videoscale ! "
                                 "video/x-raw,format=BGRx,width=1280,height=720 ! identity ! tee ! queue ! queue ! "
                                 "videoconvert ! '" + std::string(media::kCardVideoCaps) +
                                 "' ! fakesink sync=true >/dev/null 2>&1";
    std::vector<double> serverCpu, serverWall, pipelineCpu, pipelineWall;
    for (int run = 1; run <= runs; ++run)
    {
        Progress("3/3 run %d of %d: server playing the 30 s 720p clip", run, runs);
        const double cpu0 = ProcessCpuSeconds();
        const int64_t w0 = NowUs();
        CQueue* h = bench.Queue("hd.avi");
        bench.TickUntil([&] { return h->m_eQueueStatus >= QST_DONE; });
        serverCpu.push_back(ProcessCpuSeconds() - cpu0);
        serverWall.push_back((NowUs() - w0) / 1e6);
        Progress("3/3 run %d of %d: same-work pipeline", run, runs);
        double wall = 0;
        pipelineCpu.push_back(ChildCpuSeconds(sameWork, &wall));
        pipelineWall.push_back(wall);
    }
    const double ratio = Median(pipelineCpu) > 0 ? Median(serverCpu) / Median(pipelineCpu) : 0.0;
    std::printf("CPU while playing 30 s 720p, %d alternating runs, both converting to the card's formats (%s):\n"
                "  server play        %s, wall %s\n"
                "  same-work pipeline %s, wall %s\n"
                "  ratio of medians %.2f (goal at most 1.20: %s)\n",
                runs, media::kCardVideoCaps, Spread(serverCpu).c_str(), Spread(serverWall).c_str(),
                Spread(pipelineCpu).c_str(), Spread(pipelineWall).c_str(), ratio, ratio <= 1.2 ? "met" : "NOT met");
    return 0;
}
