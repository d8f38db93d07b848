// Recording benchmark: the media-graph engine's capture graph records from the
// virtual inputs (PAL UYVY video and 48 kHz stereo) for a number of seconds in
// each capture type, and prints its CPU time and the rate it wrote to disk,
// each beside gst-launch-1.0 running the same sources, tee, (MJPEG encoder,)
// AVI multiplexer and file sink for the same time in the same call.
// Usage: bench_record_capture [seconds, default 60] [folder, default a temporary one]
#include "queue/queue_entry.h"
#include "engines/media_graph/directx_graph.h"
#include "engines/media_graph/directx_host.h"
#include "platform/media/capture_source.h"
#include "platform/media/output_manager.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

using Clock = std::chrono::steady_clock;

namespace
{
// Stands in for the application as the capture graph's host, so the graph records from the virtual
// inputs into strCache with the capture type held in nType; the output-side methods return fixed
// values.
class Host : public IDirectXHost
{
public:
    std::vector<std::string> videoIn, audioIn;
    int nType = 0;
    std::string strCache;
    // Points at the caller's slot pointer for the entry being recorded; CleanupRecordSlot hands it
    // to that entry's graph and does nothing while it or the slot it points to is null.
    CQueue** ppSlot = nullptr;
    int GraphKind() override { return 1; }
    const std::vector<std::string>& VideoOutputDevices() override { return NoDevices(); }
    int32_t PlayVideoDeviceIndex() override { return 0; }
    const std::vector<std::string>& AudioOutputDevices() override { return NoDevices(); }
    int32_t PlayAudioDeviceIndex() override { return 0; }
    media::Rect VideoWindowRect() override { return {0, 0, 180, 144}; }
    void* MainWindow() override { return nullptr; }
    int64_t TickTimeOfDayMs() override { return 0; }
    void StopCurrentPlay(bool) override {}
    const std::vector<std::string>& VideoInputDevices() override { return videoIn; }
    // Picks the last enumerated input; with an empty list the index is -1.
    int32_t RecordVideoDeviceIndex() override { return static_cast<int32_t>(videoIn.size()) - 1; }
    const std::vector<std::string>& AudioInputDevices() override { return audioIn; }
    int32_t RecordAudioDeviceIndex() override { return static_cast<int32_t>(audioIn.size()) - 1; }
    int CaptureFileType() override { return nType; }
    std::string LocalFileCachePath() override { return strCache; }
    void CleanupRecordSlot(const std::string& reason) override
    {
        if (ppSlot && *ppSlot)
        {
            std::string err;
            (*ppSlot)->ExistingGraph()->CleanupRecord(ppSlot, reason, &err);
        }
    }
};

// User plus system seconds of `who`, RUSAGE_SELF or RUSAGE_CHILDREN; the microsecond parts are
// added before dividing, so 1 s 600000 us user and 0 s 500000 us system give 1 + 1.1 = 2.1.
double CpuSeconds(int who)
{
    rusage ru{};
    getrusage(who, &ru);
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

double FileMegabytes(const std::string& path)
{
    struct stat st{};
    // A file that cannot be stat'ed counts as 0 MB, which shows as a rate of 0 MB/s.
    return stat(path.c_str(), &st) == 0 ? st.st_size / 1e6 : 0.0;
}

struct Figures
{
    double cpu = 0;
    double mb = 0;
    double seconds = 0;
};

// Starts a recording through the graph, then repeats RecordEntry every 50 ms until `seconds` have
// passed, and exits the process if any call fails; a last call with QL_RECORD_STOP ends it. The
// CPU figure covers every thread of this process.
Figures RecordWithEngine(Host& host, int type, int seconds)
{
    host.nType = type;
    CQueue entry;
    entry.m_strFilename = "bench.mpg";
    entry.m_eQueueLevelDesired = QL_RECORD;
    CQueue* slot = &entry;
    // The host's cleanup reaches this entry through `slot` while the recording runs.
    host.ppSlot = &slot;
    entry.AttachGraph(std::make_unique<CDirectXGraph>(), 1);
    CDirectXGraph& engine = *static_cast<CDirectXGraph*>(entry.ExistingGraph());
    std::string err;
    const double cpu0 = CpuSeconds(RUSAGE_SELF);
    const auto t0 = Clock::now();
    if (!engine.RecordEntry(&entry, &err))
    {
        std::fprintf(stderr, "recording did not start: %s\n", err.c_str());
        std::exit(1);
    }
    while (Clock::now() - t0 < std::chrono::seconds(seconds))
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!engine.RecordEntry(&entry, &err))
        {
            std::fprintf(stderr, "recording failed: %s\n", err.c_str());
            std::exit(1);
        }
    }
    // The stop call's result is ignored; the timing and the file size are taken right after it.
    entry.m_eQueueLevelDesired = QL_RECORD_STOP;
    engine.RecordEntry(&entry, &err);
    Figures f;
    f.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    f.cpu = CpuSeconds(RUSAGE_SELF) - cpu0;
    // The graph writes under the host's cache path, which already ends in a slash, using the
    // entry's file name.
    f.mb = FileMegabytes(host.strCache + "bench.mpg");
    std::remove((host.strCache + "bench.mpg").c_str());
    return f;
}

// Runs gst-launch-1.0 for the same time. timeout sends SIGINT and -e turns that into an end of
// stream, so avimux finishes the file. The video tee feeds a leaky preview branch and the
// recording branch, and type 1 adds a JPEG encoder on the recording branch. With 1920 samples per
// audio buffer, each buffer is 1920 / 48000 = 40 ms, the length of one 25 fps frame.
Figures RecordWithGstLaunch(const std::string& folder, int type, int seconds)
{
    const std::string out = folder + "/reference.avi";
    const std::string video = std::string("videotestsrc is-live=true pattern=ball ! ") +
                              media::CaptureSourceFilter::VirtualVideoCaps() +
                              " ! queue ! tee name=t t. ! queue leaky=downstream max-size-buffers=3 ! videoconvert ! "
                              "video/x-raw,format=BGRx ! fakesink sync=true t. ! queue max-size-buffers=50 ! " +
                              (type == 1 ? "videoconvert ! jpegenc quality=80 ! " : "") + "mux. ";
    const std::string audio = std::string("audiotestsrc is-live=true freq=1000 volume=0.5 samplesperbuffer=1920 ! ") +
                              media::CaptureSourceFilter::VirtualAudioCaps() + " ! queue ! mux. ";
    const std::string cmd = "timeout -s INT " + std::to_string(seconds) + " gst-launch-1.0 -q -e " + video + audio +
                            "avimux name=mux ! filesink sync=false location=\"" + out + "\" > /dev/null 2>&1";
    // The children's figures grow only once a child has been waited for, which std::system does,
    // so timeout and gst-launch are both counted.
    const double cpu0 = CpuSeconds(RUSAGE_CHILDREN);
    const auto t0 = Clock::now();
    std::system(cmd.c_str());
    Figures f;
    f.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    f.cpu = CpuSeconds(RUSAGE_CHILDREN) - cpu0;
    f.mb = FileMegabytes(out);
    std::remove(out.c_str());
    return f;
}
} // namespace

int main(int argc, char** argv)
{
    // A non-numeric first argument gives 0 seconds, so each recording gets only its start and stop
    // calls.
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    std::string folder = argc > 2 ? argv[2] : "";
    if (folder.empty())
    {
        char tmpl[] = "/tmp/record-bench-XXXXXX";
        if (!mkdtemp(tmpl))
            return 1;
        folder = tmpl;
    }
    media::EnableVirtualOutputs("");
    Host host;
    host.strCache = folder + "/";
    media::EnumDeviceFriendlyNames(media::DeviceCategory::VideoInput, host.videoIn);
    media::EnumDeviceFriendlyNames(media::DeviceCategory::AudioInput, host.audioIn);
    // The graph finds its host through this call, so it must come before any recording and be
    // cleared before `host` goes away.
    SetDirectXHost(&host);
    std::printf("recording %d s from the virtual inputs (720x576 UYVY 25 fps, 48 kHz stereo)\n", seconds);
    // For each type, the engine records first and the reference runs second.
    for (int type : {0, 1})
    {
        const Figures ours = RecordWithEngine(host, type, seconds);
        const Figures ref = RecordWithGstLaunch(folder, type, seconds);
        std::printf("%-13s server: CPU %6.2f s, %6.2f MB/s | gst-launch: CPU %6.2f s, %6.2f MB/s | CPU ratio %.2f\n",
                    type == 0 ? "Uncompressed" : "MJPEG", ours.cpu, ours.mb / ours.seconds, ref.cpu,
                    ref.mb / ref.seconds, ref.cpu > 0 ? ours.cpu / ref.cpu : 0.0);
    }
    SetDirectXHost(nullptr);
    // rmdir only removes an empty folder; both recordings were deleted after they were measured.
    rmdir(folder.c_str());
    return 0;
}
