// Probe time of long clips: the MPEG picture-count scanner and the media
// layer's discoverer, each against reading the same file once with cat to
// /dev/null in the same run.
//
// Usage: bench_clip_probe <program-stream.mpg> <clip.mp4> [rounds]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engines/media_info/media_length_probe.h"
#include "engines/media_info/mpeg_stream_scanner.h"
#include "platform/media/media_probe.h"

namespace
{
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Best of the rounds, so that a busy machine disturbs the figures less.
template <typename F> double BestOf(int rounds, F&& run)
{
    double best = 1e30;
    for (int i = 0; i < rounds; ++i)
    {
        const auto t = Clock::now();
        if (!run())
        {
            std::fprintf(stderr, "run failed\n");
            std::exit(1);
        }
        best = std::min(best, Seconds(t));
    }
    return best;
}

bool Cat(const std::string& path)
{
    const std::string cmd = "cat '" + path + "' > /dev/null";
    return std::system(cmd.c_str()) == 0;
}

double CatTime(const std::string& path, int rounds)
{
    Cat(path); // the first read fills the page cache; every timed run reads from it
    return BestOf(rounds, [&] { return Cat(path); });
}

void Report(const char* what, double seconds, double reference, const char* extra)
{
    std::printf("  %-28s %8.3f s   ratio to cat %7.2f   %s\n", what, seconds, seconds / reference, extra);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: %s <program-stream.mpg> <clip.mp4> [rounds]\n", argv[0]);
        return 2;
    }
    const std::string mpg = argv[1], mp4 = argv[2];
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;

    std::printf("%s\n", mpg.c_str());
    const double catMpg = CatTime(mpg, rounds);
    Report("cat > /dev/null", catMpg, catMpg, "");
    MpegScanResult scan;
    const double scanTime = BestOf(rounds, [&] {
        CMpegStreamScanner scanner;
        std::string error;
        if (!ScanMpegFile(mpg, scanner, error))
            return false;
        scan = scanner.Result();
        return true;
    });
    char text[160];
    std::snprintf(text, sizeof text, "%lld frames at %d.%03d fps = %lld ms", (long long)scan.nFrames,
                  scan.nFrameRateX1000 / 1000, scan.nFrameRateX1000 % 1000, (long long)scan.LengthInMs());
    Report("picture-count scanner", scanTime, catMpg, text);
    media::MediaProbeInfo info;
    std::string error;
    const double discMpg = BestOf(rounds, [&] { return media::ProbeMediaFile(mpg, info, error, 120); });
    std::snprintf(text, sizeof text, "reports %lld ms", (long long)(info.nDurationNs / 1000000));
    Report("discoverer", discMpg, catMpg, text);

    std::printf("%s\n", mp4.c_str());
    const double catMp4 = CatTime(mp4, rounds);
    Report("cat > /dev/null", catMp4, catMp4, "");
    const double discMp4 = BestOf(rounds, [&] { return media::ProbeMediaFile(mp4, info, error, 120); });
    std::snprintf(text, sizeof text, "reports %lld ms", (long long)(info.nDurationNs / 1000000));
    Report("discoverer", discMp4, catMp4, text);
    return 0;
}
