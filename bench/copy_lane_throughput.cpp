// Local copy throughput of one copy lane against `cp` of the same file in the
// same run. The lane paces on purpose (a 10 ms pause after each 262,140-byte
// chunk once 40 ms have passed), so its ceiling is about 26 MB/s; the ratio to
// that paced limit is printed too.
//
// Usage: bench_copy_lane_throughput [size in MB, default 1024] [folder, default $TMPDIR or /tmp]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "queue/copy_job.h"

namespace
{
double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }
} // namespace

int main(int argc, char** argv)
{
    const long long nMB = argc > 1 ? std::atoll(argv[1]) : 1024;
    const char* base = argc > 2 ? argv[2] : (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    const std::filesystem::path dir = std::filesystem::path(base) / ("cardovelline-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string src = (dir / "source.mpg").string();
    const long long nBytes = nMB * 1000 * 1000;
    {
        std::ofstream out(src, std::ios::binary);
        std::vector<char> block(1 << 20);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>(i * 31);
        for (long long done = 0; done < nBytes; done += static_cast<long long>(block.size()))
            out.write(block.data(), static_cast<std::streamsize>(std::min<long long>(block.size(), nBytes - done)));
    }

    const std::string cpDest = (dir / "cp.mpg").string();
    auto t0 = std::chrono::steady_clock::now();
    const int cpResult = std::system(("cp '" + src + "' '" + cpDest + "'").c_str());
    const double cpSeconds = Seconds(std::chrono::steady_clock::now() - t0);

    CCopyJob job;
    t0 = std::chrono::steady_clock::now();
    job.Start(nullptr, src, (dir / "lane.mpg").string(), nullptr);
    while (job.IsBusy())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double laneSeconds = Seconds(std::chrono::steady_clock::now() - t0);

    const double mb = static_cast<double>(nBytes) / 1e6;
    const double pacedLimitMBs = 262140.0 / 0.010 / 1e6;
    std::printf("file size:          %.0f MB\n", mb);
    std::printf("cp:                 %.2f s  %.1f MB/s (exit %d)\n", cpSeconds, mb / cpSeconds, cpResult);
    std::printf("copy lane:          %.2f s  %.1f MB/s (result %d)\n", laneSeconds, mb / laneSeconds,
                job.m_nResult.load());
    std::printf("lane / cp:          %.3f\n", cpSeconds / laneSeconds);
    std::printf("paced limit:        %.1f MB/s\n", pacedLimitMBs);
    std::printf("lane / paced limit: %.3f\n", (mb / laneSeconds) / pacedLimitMBs);
    std::filesystem::remove_all(dir);
    return job.m_nResult.load() == COPY_DONE && cpResult == 0 ? 0 : 1;
}
