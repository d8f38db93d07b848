// Downloads one FTP file through CFTPFile2 twice and prints the seconds each
// way took: CopyFile (straight into the local file) and the copy worker's way
// (open the remote source, which stages it, then read it in chunks into the
// local file). Run by ftp_download.sh, which compares the figures with curl
// fetching the same file from the same server. A third download is stopped
// (as StopQueueEntry stops a copy) once it is under way: the seconds from the
// stop until the download has returned are the last figure.
// Usage: bench_ftp_download_bench FTP_URL LOCAL_PATH
// Prints: COPY_SECONDS STAGED_SECONDS BYTES STOP_SECONDS
#include "files/ftp_file2.h"
#include "files/ftp_session_pool.h"

#include "platform/fs/file_ops.h"

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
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
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s FTP_URL LOCAL_PATH\n", argv[0]);
        return 2;
    }
    CFTPFile2::SetFtpPauseMs(0);
    auto start = std::chrono::steady_clock::now();
    CFTPFile2 copier;
    if (!copier.CopyFile(argv[1], argv[2], false))
    {
        std::fprintf(stderr, "copy failed: %s\n", copier.GetErrorText().c_str());
        return 1;
    }
    double copySeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    start = std::chrono::steady_clock::now();
    CFTPFile2 source, destination;
    if (!source.Open(argv[1], fsys::modeRead | fsys::shareDenyWrite))
    {
        std::fprintf(stderr, "open failed: %s\n", source.GetErrorText().c_str());
        return 1;
    }
    if (!destination.Open(argv[2], fsys::modeCreate | fsys::modeWrite | fsys::shareExclusive))
    {
        std::fprintf(stderr, "cannot create %s\n", argv[2]);
        return 1;
    }
    std::vector<char> chunk(1 << 20);
    int64_t total = 0;
    for (int64_t n; (n = source.Read(chunk.data(), static_cast<int64_t>(chunk.size()))) > 0; total += n)
        if (!destination.Write(chunk.data(), n))
        {
            std::fprintf(stderr, "write failed\n");
            return 1;
        }
    bool ok = source.Close() && destination.Close() && source.GetLastFileError() == 0;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ReleaseAllSessions();
    if (!ok)
    {
        std::fprintf(stderr, "copy failed\n");
        return 1;
    }
    double stopSeconds = SecondsUntilAStoppedDownloadEnds(argv[1], std::string(argv[2]) + ".stopped");
    ReleaseAllSessions();
    std::printf("%.3f %.3f %" PRId64 " %.3f\n", copySeconds, seconds, total, stopSeconds);
    return 0;
}
