// Downloads one FTP file through CFTPFile2 in two ways and through libcurl
// (the curl tool's library), all timed the same way inside this process and
// taking turns over several rounds: CopyFile (straight into the local file),
// the copy worker's way (open the remote source, which stages it, then read
// it in chunks into the local file) and curl. Prints the median and spread of
// each, with the ratios of the medians. A last download is stopped (as
// StopQueueEntry stops a copy) once it is under way: the time from the stop
// until the download has returned is the last figure. Run by
// ftp_download.sh, which serves the file and compares the downloads.
// Usage: bench_ftp_download_bench FTP_URL LOCAL_PATH [ROUNDS]
//   FTP_URL is "ftp://host:port/|user|password|/path"; curl's copy goes to
//   LOCAL_PATH.curl.
#include "files/ftp_file2.h"
#include "files/ftp_session_pool.h"

#include "platform/fs/file_ops.h"

#include "curl_download.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Starts a download, stops it once a megabyte has arrived and returns the
// seconds from the stop until the download returned; -1 when it ended first.
double SecondsUntilAStoppedDownloadEnds(const std::string& url, const std::string& local)
{
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    std::chrono::steady_clock::time_point ended;
    std::thread download([&] {
        CFTPFile2 file;
        file.SetStopFlag(&stop);
        file.GetFTPFile(url, local);
        ended = std::chrono::steady_clock::now();
        done = true;
    });
    fsys::FileStatus status;
    while (!done && !(fsys::GetFileStatus(local, &status) && status.nSize > (1 << 20)))
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    auto stopped = std::chrono::steady_clock::now();
    stop = true;
    download.join();
    fsys::RemoveFile(local);
    return ended > stopped ? std::chrono::duration<double>(ended - stopped).count() : -1.0;
}

// Seconds of CopyFile into `local`; -1 on failure.
double CopyFileSeconds(const std::string& url, const std::string& local)
{
    const auto start = std::chrono::steady_clock::now();
    CFTPFile2 copier;
    if (!copier.CopyFile(url, local, false))
    {
        std::fprintf(stderr, "copy failed: %s\n", copier.GetErrorText().c_str());
        return -1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ReleaseAllSessions();
    return seconds;
}

// Seconds of the staged open and chunked read into `local`; -1 on failure.
double StagedReadSeconds(const std::string& url, const std::string& local, int64_t* total)
{
    const auto start = std::chrono::steady_clock::now();
    CFTPFile2 source, destination;
    if (!source.Open(url, fsys::modeRead | fsys::shareDenyWrite))
    {
        std::fprintf(stderr, "open failed: %s\n", source.GetErrorText().c_str());
        return -1;
    }
    if (!destination.Open(local, fsys::modeCreate | fsys::modeWrite | fsys::shareExclusive))
    {
        std::fprintf(stderr, "cannot create %s\n", local.c_str());
        return -1;
    }
    std::vector<char> chunk(1 << 20);
    *total = 0;
    for (int64_t n; (n = source.Read(chunk.data(), static_cast<int64_t>(chunk.size()))) > 0; *total += n)
        if (!destination.Write(chunk.data(), n))
        {
            std::fprintf(stderr, "write failed\n");
            return -1;
        }
    const bool ok = source.Close() && destination.Close() && source.GetLastFileError() == 0;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ReleaseAllSessions();
    if (!ok)
        std::fprintf(stderr, "copy failed\n");
    return ok ? seconds : -1;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void PrintRate(const char* name, const std::vector<double>& seconds, int64_t bytes)
{
    const double mb = static_cast<double>(bytes) / (1 << 20);
    std::printf("%-30s %8.1f MB/s (median %.2f s, min %.2f, max %.2f)\n", name, mb / Median(seconds),
                Median(seconds), *std::min_element(seconds.begin(), seconds.end()),
                *std::max_element(seconds.begin(), seconds.end()));
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4)
    {
        std::fprintf(stderr, "usage: %s FTP_URL LOCAL_PATH [ROUNDS]\n", argv[0]);
        return 2;
    }
    const std::string url = argv[1];
    const std::string local = argv[2];
    const int rounds = argc == 4 ? std::max(1, std::atoi(argv[3])) : 3;
    const bench::FtpName name = bench::SplitFtpName(url);
    CFTPFile2::SetFtpPauseMs(0);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::vector<double> curlSeconds, copySeconds, stagedSeconds;
    int64_t total = 0;
    for (int round = 0; round < rounds; ++round)
    {
        std::fprintf(stderr, "round %d of %d\n", round + 1, rounds);
        // Each way goes first in turn.
        for (int k = 0; k < 3; ++k)
        {
            double s = 0;
            switch ((round + k) % 3)
            {
            case 0:
                s = bench::CurlDownloadSeconds(name, name.path, local + ".curl");
                curlSeconds.push_back(s);
                break;
            case 1:
                s = CopyFileSeconds(url, local);
                copySeconds.push_back(s);
                break;
            default:
                s = StagedReadSeconds(url, local, &total);
                stagedSeconds.push_back(s);
                break;
            }
            if (s < 0)
                return 1;
        }
    }
    const double stopSeconds = SecondsUntilAStoppedDownloadEnds(url, local + ".stopped");
    ReleaseAllSessions();
    curl_global_cleanup();
    std::printf("%d rounds, each way timed inside this process, taking turns:\n", rounds);
    PrintRate("curl (libcurl):", curlSeconds, total);
    PrintRate("CFTPFile2 CopyFile:", copySeconds, total);
    PrintRate("CFTPFile2 staged open + read:", stagedSeconds, total);
    std::printf("ratio CopyFile/curl: %.2f\n", Median(curlSeconds) / Median(copySeconds));
    std::printf("ratio staged open + read/curl: %.2f\n", Median(curlSeconds) / Median(stagedSeconds));
    if (stopSeconds < 0)
        std::printf("stopped download: it ended before the stop came\n");
    else
        std::printf("stopped download ends after:  %8.0f ms (goal under 1000 ms)\n", stopSeconds * 1000);
    return 0;
}
