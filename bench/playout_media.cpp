// Play-out benchmarks on the media-graph engine (output-card kind, virtual
// output device), driven through the application's buffer and play passes on
// a 50 ms tick, each figure beside a reference run made in the same call:
//   1. command-to-air latency: from a Play entry ready in the cache to its
//      first frame on the output, over 20 clips (median, max), against a bare
//      GStreamer pipeline's time to its first frame;
//   2. the gap between two consecutive clips, with its parts;
//   3. CPU time while playing a 30 s 720p clip, against gst-launch-1.0
//      decoding the same clip to a fake sink in real time, and decoding it
//      with the same conversions (32-bit RGB for the grabber, the card's
//      pixel format); the server's figure also includes the virtual device's
//      checksum of every frame.
// Usage: bench_playout_media [folder for the clips]
#include "core/cardovelline_app.h"
#include "queue/queue_entry.h"
#include "platform/fs/path_map.h"
#include "platform/media/output_manager.h"
#include "engines/graph.h"

#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ctime>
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
} // namespace

int main(int argc, char** argv)
{
    char tmpl[] = "/tmp/cardovelline-bench-XXXXXX";
    const std::string folder = argc > 1 ? argv[1] : (mkdtemp(tmpl) ? tmpl : "/tmp");
    const std::string clip = folder + "/short.avi";
    const std::string hd = folder + "/hd.avi";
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

    // 3. CPU cost of a 30 s 720p clip.
    const double cpu0 = ProcessCpuSeconds();
    const int64_t w0 = NowUs();
    CQueue* h = bench.Queue("hd.avi");
    bench.TickUntil([&] { return h->m_eQueueStatus >= QST_DONE; });
    const double serverCpu = ProcessCpuSeconds() - cpu0;
    const double serverWall = (NowUs() - w0) / 1e6;
    // References in the same run: decoding alone, and decoding with the two
    // conversions the server makes (32-bit RGB for the grabber, then the
    // card's 4:2:2 pixel format), each to a fake sink in real time.
    auto referenceCpu = [&](const std::string& tail, double* wall)
    {
        rusage before{}, after{};
        getrusage(RUSAGE_CHILDREN, &before);
        const int64_t r0 = NowUs();
        Run("gst-launch-1.0 -q filesrc location='" + hd + "' ! decodebin ! " + tail + " >/dev/null 2>&1");
        getrusage(RUSAGE_CHILDREN, &after);
        *wall = (NowUs() - r0) / 1e6;
        auto secs = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
        return secs(after.ru_utime) - secs(before.ru_utime) + secs(after.ru_stime) - secs(before.ru_stime);
    };
    double decodeWall = 0, convertWall = 0;
    const double decodeCpu = referenceCpu("fakesink sync=true", &decodeWall);
    const double convertCpu = referenceCpu("videoconvert ! video/x-raw,format=BGRx ! videoconvert ! "
                                           "video/x-raw,format=UYVY ! fakesink sync=true",
                                           &convertWall);
    std::printf("CPU while playing 30 s 720p: server %.2f s (wall %.1f s); gst-launch decoding only %.2f s (wall %.1f s), "
                "ratio %.2f; decoding with both conversions %.2f s (wall %.1f s), ratio %.2f\n",
                serverCpu, serverWall, decodeCpu, decodeWall, decodeCpu > 0 ? serverCpu / decodeCpu : 0.0, convertCpu,
                convertWall, convertCpu > 0 ? serverCpu / convertCpu : 0.0);
    return 0;
}
