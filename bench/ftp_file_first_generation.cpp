// The older local-or-FTP file against an FTP server: a staged read of one
// large file (open, which downloads it, then every byte read in chunks, as a
// caller reading a file does), and 1,000 existence checks of one small file
// beside the same checks through the newer class with its pooled sessions.
// The staged read takes turns with libcurl (the curl tool's library) fetching
// the same file over three rounds, both timed inside this process; the
// medians are printed. The bytes read are checked against the served file
// after the timing. Run by ftp_file_first_generation.sh.
// Usage: bench_ftp_file_first_generation FOLDER_URL SERVED_COPY
//   FOLDER_URL: "ftp://host:port/|user|password|/" holding big.bin and small.txt
//   SERVED_COPY: the served big.bin as a local file (curl's copy goes beside it
//   as big.bin.curl)
// Prints: STAGED_SECONDS BYTES EXISTS_SECONDS EXISTS2_SECONDS CALLS CURL_SECONDS
#include "files/ftp_file.h"
#include "files/ftp_file2.h"
#include "files/ftp_session_pool.h"

#include "curl_download.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int kCalls = 1000;
constexpr int kRounds = 3;

// A running checksum of the bytes read, a word at a time (order-sensitive;
// chunks of the same sizes on both sides).
struct Checksum
{
    uint64_t value = 1469598103934665603ull;
    void Add(const char* data, int64_t n)
    {
        int64_t i = 0;
        for (; i + 8 <= n; i += 8)
        {
            uint64_t word;
            std::memcpy(&word, data + i, 8);
            value = (value ^ word) * 1099511628211ull;
        }
        for (; i < n; ++i)
            value = (value ^ static_cast<unsigned char>(data[i])) * 1099511628211ull;
    }
};

// Reads every byte of the file through the object in chunks.
bool ReadAll(CFTPFile& file, Checksum* sum, int64_t* total)
{
    std::vector<char> chunk(1 << 20);
    *total = 0;
    for (int64_t n; (n = file.Read(chunk.data(), static_cast<int64_t>(chunk.size()))) > 0; *total += n)
        sum->Add(chunk.data(), n);
    return file.GetLastFileError() == 0;
}

double Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s FOLDER_URL SERVED_COPY\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::vector<double> stagedRuns, curlRuns;
    Checksum staged;
    int64_t total = 0;
    for (int round = 0; round < kRounds; ++round)
    {
        // Each way goes first in turn.
        for (int k = 0; k < 2; ++k)
        {
            if ((round + k) % 2 == 0)
            {
                const double s = bench::CurlDownloadSeconds(bench::SplitFtpName(folder), "big.bin",
                                                            std::string(argv[2]) + ".curl");
                if (s < 0)
                {
                    std::fprintf(stderr, "curl's download failed\n");
                    return 1;
                }
                curlRuns.push_back(s);
                continue;
            }
            auto start = std::chrono::steady_clock::now();
            CFTPFile source;
            if (!source.Open(folder + "big.bin", fsys::modeRead | fsys::shareDenyWrite))
            {
                std::fprintf(stderr, "open failed: %s\n", source.GetErrorText().c_str());
                return 1;
            }
            staged = Checksum();
            total = 0;
            if (!ReadAll(source, &staged, &total) || !source.Close())
            {
                std::fprintf(stderr, "staged read failed\n");
                return 1;
            }
            stagedRuns.push_back(Since(start));
        }
    }
    curl_global_cleanup();
    std::sort(stagedRuns.begin(), stagedRuns.end());
    std::sort(curlRuns.begin(), curlRuns.end());
    const double stagedSeconds = stagedRuns[stagedRuns.size() / 2];
    const double curlSeconds = curlRuns[curlRuns.size() / 2];
    CFTPFile served;
    Checksum expected;
    int64_t servedTotal = 0;
    if (!served.Open(argv[2], fsys::modeRead) || !ReadAll(served, &expected, &servedTotal) ||
        servedTotal != total || expected.value != staged.value)
    {
        std::fprintf(stderr, "the staged read differs from the served file\n");
        return 1;
    }
    served.Close();

    auto start = std::chrono::steady_clock::now();
    CFTPFile first;
    for (int i = 0; i < kCalls; ++i)
        if (!first.Exists(folder + "small.txt"))
        {
            std::fprintf(stderr, "Exists failed: %s\n", first.GetErrorText().c_str());
            return 1;
        }
    double existsSeconds = Since(start);

    CFTPFile2::SetFtpPauseMs(0);
    start = std::chrono::steady_clock::now();
    CFTPFile2 second;
    for (int i = 0; i < kCalls; ++i)
        if (!second.FileExists(folder + "small.txt", 0))
        {
            std::fprintf(stderr, "FileExists failed: %s\n", second.GetErrorText().c_str());
            return 1;
        }
    double exists2Seconds = Since(start);
    ReleaseAllSessions();
    CFTPFile::CloseAllConnections();
    std::printf("%.3f %" PRId64 " %.3f %.3f %d %.3f\n", stagedSeconds, total, existsSeconds, exists2Seconds, kCalls,
                curlSeconds);
    return 0;
}
