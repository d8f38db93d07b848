/*
 * Unit tests for CCopyJob, the background copier, covering local files and FTP sources. Each test
 * starts a job, polls IsBusy until the worker ends, and then checks m_nResult, the reply lines,
 * the byte counters and what is left on disk. Areas covered are exact copies that keep the source
 * time and go through a temporary name, skipping an up-to-date destination, and failures of source
 * or destination. Also covered are aborts, links and special files, deadline joins, and copies
 * confined to named folders. CopyRun collects the reply lines under a mutex because the test reads
 * them while the job may still be reporting.
 */
#include "queue/copy_job.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "files/ftp_file2.h"
#include "files/ftp_session_pool.h"
#include "platform/fs/file.h"
#include "platform/fs/staging_folder.h"
#include "support/fake_ftp_server.h"
#include "support/small_mount.h"
#include "support/temp_dir.h"

namespace
{
// stat follows links, so a link to an existing file counts as existing; the last test uses lstat
// where the link itself matters.
bool Exists(const std::string& path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0;
}

// Runs one copy job and collects its reply lines.
class CopyRun
{
public:
    // Forwards to CCopyJob::Start with a null first argument and returns its result. Each reply is
    // stored as code, a space, then text, so code "R0" with text "Error. ..." becomes "R0 Error.
    // ...".
    bool Start(const std::string& source, const std::string& destination)
    {
        return m_job.Start(nullptr, source, destination,
                           [this](const char* code, const std::string& text)
                           {
                               // Lines can run on the test thread at the same moment, so every
                               // access to m_lines holds the mutex.
                               std::lock_guard<std::mutex> lock(m_mutex);
                               m_lines.push_back(std::string(code) + " " + text);
                           });
    }
    // Waits (generously) for the worker to drop its busy flag.
    int32_t Wait(int timeoutMs = 30000)
    {
        // Polls every 2 ms until the deadline. On timeout the EXPECT below records a failure, but
        // the current result is still returned so the test can go on.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (m_job.IsBusy() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_FALSE(m_job.IsBusy());
        // Read only after the busy flag drops, so it holds the job's final result.
        return m_job.m_nResult.load();
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Returns a copy so the caller can inspect it without holding the lock.
        return m_lines;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;

public:
    // Declared last, so it goes first: its thread is stopped and joined
    // before the lines it reports to.
    CCopyJob m_job;
};

} // namespace

TEST(CopyWorker, CopiesExactlyWithTheSourceTimeThroughATemporaryName)
{
    testsupport::TempDir dir;
    // The sizes are empty, one byte, one chunk of 262140 bytes (the chunk length the abort test
    // relies on), one byte past a chunk, and 1000003 bytes, which ends partway into a fourth
    // chunk.
    for (size_t size : {size_t(0), size_t(1), size_t(262140), size_t(262141), size_t(1000003)})
    {
        std::string content(size, '\0');
        for (size_t i = 0; i < size; ++i)
            content[i] = static_cast<char>((i * 7919) >> 3);
        const std::string src = dir / ("src" + std::to_string(size));
        const std::string dst = dir / ("dst" + std::to_string(size));
        testsupport::WriteFile(src, content);
        // Both access and modification time get one fixed value, so the destination's st_mtim can
        // be compared with it exactly.
        utimbuf times{1400000000, 1400000000};
        utime(src.c_str(), &times);
        CopyRun run;
        ASSERT_TRUE(run.Start(src, dst));
        EXPECT_EQ(run.Wait(), COPY_DONE) << size;
        EXPECT_TRUE(testsupport::ReadFile(dst) == content) << "content differs" << size;
        struct stat st{};
        ASSERT_EQ(stat(dst.c_str(), &st), 0);
        EXPECT_EQ(st.st_mtim.tv_sec, 1400000000) << size;
        // Both counters must equal the size, including 0 for the empty file.
        EXPECT_EQ(run.m_job.m_n64BytesDone.load(), static_cast<int64_t>(size));
        EXPECT_EQ(run.m_job.m_n64SourceLength.load(), static_cast<int64_t>(size));
        // After success the temporary name is gone, renamed over the destination.
        EXPECT_FALSE(Exists(CopyTempNameFor(dst)));
        // A successful copy sends no reply lines.
        EXPECT_TRUE(run.Lines().empty());
    }
}

TEST(CopyWorker, AnUpToDateDestinationIsNotTouchedAndAStaleOneIsReplaced)
{
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "src.mpg", "0123456789");
    // Same length and, after the utime calls, same time: the job treats the destination as current
    // without comparing bytes, so "abcdefghij" survives.
    testsupport::WriteFile(dir / "dst.mpg", "abcdefghij"); // same length
    utimbuf times{1400000000, 1400000000};
    utime((dir / "src.mpg").c_str(), &times);
    utime((dir / "dst.mpg").c_str(), &times);
    CopyRun run;
    ASSERT_TRUE(run.Start(dir / "src.mpg", dir / "dst.mpg"));
    EXPECT_EQ(run.Wait(), COPY_DONE);
    EXPECT_EQ(testsupport::ReadFile(dir / "dst.mpg"), "abcdefghij");

    // Another time: copied over the old file.
    utimbuf other{1400000100, 1400000100};
    // Only the time now differs, by 100 seconds, with the length unchanged; that alone makes the
    // job copy again. The same CopyRun is started a second time after its first Wait.
    utime((dir / "dst.mpg").c_str(), &other);
    ASSERT_TRUE(run.Start(dir / "src.mpg", dir / "dst.mpg"));
    EXPECT_EQ(run.Wait(), COPY_DONE);
    EXPECT_EQ(testsupport::ReadFile(dir / "dst.mpg"), "0123456789");
}

TEST(CopyWorker, AMissingSourceIsLookedForTwiceAndNotReported)
{
    testsupport::TempDir dir;
    CopyRun run;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(run.Start(dir / "nothing.mpg", dir / "dst.mpg"));
    EXPECT_EQ(run.Wait(), COPY_SOURCE_MISSING);
    // At least 100 ms must pass, which shows the job looked again after a pause before giving up.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    EXPECT_TRUE(run.Lines().empty());
    EXPECT_FALSE(Exists(dir / "dst.mpg"));
}

TEST(CopyWorker, ASourceThatCannotBeOpenedIsAnR1ThenAFinalR0WithTheCauseAndNoFile)
{
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "src.mpg", "data");
    fsys::File holder; // held exclusively by someone else in this process
    // The holder keeps the file open with exclusive sharing until the test ends, so the job's open
    // fails.
    ASSERT_TRUE(holder.Open(dir / "src.mpg", fsys::modeRead | fsys::shareExclusive));
    CopyRun run;
    ASSERT_TRUE(run.Start(dir / "src.mpg", dir / "dst.mpg"));
    EXPECT_EQ(run.Wait(), COPY_IO_ERROR);
    const std::vector<std::string> lines = run.Lines();
    // Exactly two replies: an R1 notice for the open failure, then the final R0.
    ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "R1 Error. Can't open srce filename " + (dir / "src.mpg"));
    // rfind with position 0 checks only the prefix, since the cause text after "Cannot open " may
    // vary.
    EXPECT_EQ(lines[1].rfind("R0 Error. Can't copy srce filename " + (dir / "src.mpg") + ". Cannot open ", 0), 0u)
        << lines[1];
    EXPECT_FALSE(Exists(dir / "dst.mpg"));
    EXPECT_FALSE(Exists(CopyTempNameFor(dir / "dst.mpg")));
}

TEST(CopyWorker, AbortStopsBeforeTheNextChunkAndLeavesNoFile)
{
    testsupport::TempDir dir;
    // 40 chunks; with a 50 ms pause after each, the copy takes about two seconds, which leaves
    // room to abort.
    testsupport::WriteFile(dir / "big.mpg", std::string(40 * 262140, 'b'));
    CopyRun run;
    run.m_job.m_nChunkDelayMS = 50; // a pause after every chunk: about two seconds in all
    ASSERT_TRUE(run.Start(dir / "big.mpg", dir / "dst.mpg"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Waits until the first chunk is counted, so the abort lands mid-copy.
    while (run.m_job.m_n64BytesDone.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GT(run.m_job.m_n64BytesDone.load(), 0);
    // While it copies, nothing stands under the destination's name.
    EXPECT_FALSE(Exists(dir / "dst.mpg"));
    // The bytes go to the temporary name until the copy ends.
    EXPECT_TRUE(Exists(CopyTempNameFor(dir / "dst.mpg")));
    // AbortAndWait must return true within 5000 ms. The job then reports COPY_ABORTED having done
    // fewer bytes than the whole, removes the temporary, and sends no reply.
    EXPECT_TRUE(run.m_job.AbortAndWait(5000));
    EXPECT_EQ(run.m_job.m_nResult.load(), COPY_ABORTED);
    EXPECT_LT(run.m_job.m_n64BytesDone.load(), 40 * 262140);
    EXPECT_FALSE(Exists(dir / "dst.mpg"));
    EXPECT_FALSE(Exists(CopyTempNameFor(dir / "dst.mpg")));
    EXPECT_TRUE(run.Lines().empty());
}

TEST(CopyWorker, ASourceTruncatedMidCopyIsAReadErrorAndNoFile)
{
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "src.mpg", std::string(20 * 262140, 's'));
    CopyRun run;
    run.m_job.m_nChunkDelayMS = 50;
    ASSERT_TRUE(run.Start(dir / "src.mpg", dir / "dst.mpg"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (run.m_job.m_n64BytesDone.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Cuts the source to one chunk plus 1000 bytes while the worker pauses between chunks. A later
    // read then comes up short of the length the copy began with, which gives the single R0 read
    // error below.
    ASSERT_EQ(truncate((dir / "src.mpg").c_str(), 262140 + 1000), 0);
    EXPECT_EQ(run.Wait(), COPY_IO_ERROR);
    EXPECT_EQ(run.Lines(), std::vector<std::string>{"R0 Error. Can't read srce filename " + (dir / "src.mpg")});
    EXPECT_FALSE(Exists(dir / "dst.mpg"));
    EXPECT_FALSE(Exists(CopyTempNameFor(dir / "dst.mpg")));
}

TEST(CopyWorker, AFullDestinationDiskIsAWriteErrorAndNoFile)
{
    testsupport::TempDir dir;
    // A 1 MB tmpfs; the 3,000,000-byte source cannot fit, so a write fails partway through. The
    // test is skipped where mounting is not allowed.
    testsupport::SmallMount small(dir / "small", "size=1m");
    if (!small.Mounted())
        GTEST_SKIP() << "cannot mount a small tmpfs here";
    testsupport::WriteFile(dir / "src.mpg", std::string(3 * 1000 * 1000, 'f'));
    CopyRun run;
    ASSERT_TRUE(run.Start(dir / "src.mpg", dir / "small/dst.mpg"));
    EXPECT_EQ(run.Wait(), COPY_IO_ERROR);
    const std::vector<std::string> lines = run.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "R0 Error. Can't write dest filename " + (dir / "small/dst.mpg"));
    // The partial temporary is removed as well as never appearing under the destination name.
    EXPECT_FALSE(Exists(dir / "small/dst.mpg"));
    EXPECT_FALSE(Exists(CopyTempNameFor(dir / "small/dst.mpg")));
}

TEST(CopyWorker, AReadOnlyDestinationIsAnOpenErrorAndNoFile)
{
    testsupport::TempDir dir;
    testsupport::SmallMount ro(dir / "ro", "size=1m");
    if (!ro.Mounted())
        GTEST_SKIP() << "cannot mount a small tmpfs here";
    // The mount is made read-only after creation, so the job fails at opening the destination
    // rather than at writing.
    ASSERT_TRUE(ro.MakeReadOnly());
    testsupport::WriteFile(dir / "src.mpg", "data");
    CopyRun run;
    ASSERT_TRUE(run.Start(dir / "src.mpg", dir / "ro/dst.mpg"));
    EXPECT_EQ(run.Wait(), COPY_IO_ERROR);
    EXPECT_EQ(run.Lines(), std::vector<std::string>{"R0 Error. Can't open dest filename " + (dir / "ro/dst.mpg")});
    EXPECT_FALSE(Exists(dir / "ro/dst.mpg"));
}

TEST(CopyWorker, TheTemporaryNameIsShortAndLiesBesideTheDestination)
{
    const std::string name = CopyTempNameFor("/cache/a.mpg");
    // The temporary sits in the destination's folder with the prefix "~copying.".
    ASSERT_EQ(name.rfind("/cache/~copying.", 0), 0u) << name;
    // substr(7) drops "/cache/" (7 characters) and leaves the bare name, which must be recognized
    // as a temporary.
    EXPECT_TRUE(IsCopyTempName(name.substr(7))) << name;
    // Backslash-separated paths keep their folder too.
    EXPECT_EQ(CopyTempNameFor("X:\\cache\\a.mpg").rfind("X:\\cache\\~copying.", 0), 0u);
    EXPECT_TRUE(IsCopyTempName(CopyTempNameFor("a.mpg")));
    // Different destinations in one folder get different temporaries.
    EXPECT_NE(CopyTempNameFor("/cache/a.mpg"), CopyTempNameFor("/cache/b.mpg"));
    // This prefixed string with a ".part" suffix is not taken for a temporary; neither is a plain
    // name.
    EXPECT_FALSE(IsCopyTempName("~copying.a.mpg.part"));
    EXPECT_FALSE(IsCopyTempName("a.mpg"));
}

// A name of 255 bytes (the longest a Linux folder holds) is cached: the
// temporary name does not grow with it.
TEST(CopyWorker, CopiesAClipWithTheLongestFileName)
{
    testsupport::TempDir dir;
    // 251 'n' characters plus ".mpg" make 255 bytes. Prefixing "~copying." would give 264, which
    // is too long for one name, so the copy only succeeds if the temporary name is built
    // otherwise.
    const std::string name = std::string(251, 'n') + ".mpg";
    testsupport::WriteFile(dir / "src.mpg", "data");
    CopyRun run;
    ASSERT_TRUE(run.Start(dir / "src.mpg", dir / name));
    EXPECT_EQ(run.Wait(), COPY_DONE);
    EXPECT_EQ(testsupport::ReadFile(dir / name), "data");
}

// A link planted at the temporary name is never written through: the file
// it points at keeps its bytes and its time, and the copy still succeeds.
TEST(CopyWorker, NeverWritesThroughALinkAtTheTemporaryName)
{
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "src.mpg", "clip data");
    testsupport::WriteFile(dir / "victim.txt", "keep me");
    struct stat before{};
    ASSERT_EQ(stat((dir / "victim.txt").c_str(), &before), 0);
    // The link is planted before Start, so the job finds it at the temporary name.
    ASSERT_EQ(symlink((dir / "victim.txt").c_str(), CopyTempNameFor(dir / "dst.mpg").c_str()), 0);
    CopyRun run;
    ASSERT_TRUE(run.Start(dir / "src.mpg", dir / "dst.mpg"));
    EXPECT_EQ(run.Wait(), COPY_DONE);
    EXPECT_EQ(testsupport::ReadFile(dir / "victim.txt"), "keep me");
    struct stat after{};
    ASSERT_EQ(stat((dir / "victim.txt").c_str(), &after), 0);
    // Equal mtime shows the victim was not even opened for writing, not merely left with the same
    // bytes.
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(testsupport::ReadFile(dir / "dst.mpg"), "clip data");
}

// A FIFO or a device as the source fails the copy at once; the worker never
// blocks in open() or read().
TEST(CopyWorker, AFifoOrDeviceSourceFailsAtOnce)
{
    testsupport::TempDir dir;
    // A FIFO with no writer: opening it for reading would block, and /dev/zero never reaches an
    // end. Both must give COPY_IO_ERROR promptly.
    ASSERT_EQ(mkfifo((dir / "fifo.mpg").c_str(), 0600), 0);
    for (const std::string& source : {dir / "fifo.mpg", std::string("/dev/zero")})
    {
        CopyRun run;
        ASSERT_TRUE(run.Start(source, dir / "dst.mpg"));
        EXPECT_EQ(run.Wait(), COPY_IO_ERROR) << source;
        EXPECT_FALSE(Exists(dir / "dst.mpg")) << source;
    }
}

namespace
{
// Counts entries in the private staging folder whose names begin with "QVDBTemp"; comparing the
// count before and after shows whether an FTP copy left one behind.
int StagingFiles()
{
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(fsys::PrivateStagingFolder()))
        n += entry.path().filename().string().rfind("QVDBTemp", 0) == 0 ? 1 : 0;
    return n;
}
} // namespace

// The job's abort reaches an FTP transfer in progress: a server that sends
// one byte a second no longer holds the worker, and nothing stays behind.
TEST(CopyWorker, AbortStopsAnFtpTransferInProgress)
{
    CFTPFile2::SetFtpPauseMs(0);
    testsupport::TempDir dir;
    testsupport::FakeFtpServer server(testsupport::FakeFtpServer::Fault::TrickleData);
    server.AddFile("/clips/slow.mpg", std::string(300000, 's'));
    const int stagingBefore = StagingFiles();
    CopyRun run;
    // The source names the server's address and port, then the user and password between bars,
    // then the path on the server.
    ASSERT_TRUE(run.Start("ftp://127.0.0.1:" + std::to_string(server.Port()) + "/|user|secret|/clips/slow.mpg",
                          dir / "slow.mpg"));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // RETR means the data transfer has begun; the extra 200 ms lets the trickle get under way.
    while (!server.Received("RETR") && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(server.Received("RETR"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto start = std::chrono::steady_clock::now();
    // At one byte a second the 300000 bytes would take about 83 hours, so returning within a
    // second shows the abort breaks into the transfer itself.
    EXPECT_TRUE(run.m_job.AbortAndWait(1000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(run.Wait(), COPY_ABORTED);
    EXPECT_FALSE(Exists(dir / "slow.mpg"));
    EXPECT_FALSE(Exists(CopyTempNameFor(dir / "slow.mpg")));
    EXPECT_EQ(StagingFiles(), stagingBefore);
    // Releases the pooled FTP sessions opened by this test.
    ReleaseAllSessions();
}

// Why an FTP source could not be had goes to the technical log (masked),
// while the replies stay those of the failure.
TEST(CopyWorker, TheFtpCauseOfAFailureIsNoted)
{
    using Fault = testsupport::FakeFtpServer::Fault;
    CFTPFile2::SetFtpPauseMs(0);
    testsupport::TempDir dir;
    int closedPort;
    {
        // The server is destroyed when the block ends, leaving its port with no listener, so
        // connecting to it is refused.
        testsupport::FakeFtpServer gone;
        closedPort = gone.Port();
    }
    testsupport::FakeFtpServer busy(Fault::TooManyConnections);
    testsupport::FakeFtpServer strict(Fault::WrongPassword);
    testsupport::FakeFtpServer empty;  // no folder "clips": CWD is refused
    testsupport::FakeFtpServer shortData(Fault::EarlyDataClose226);
    shortData.AddFile("/clips/a.mpg", std::string(1000, 's'));
    const struct
    {
        int port;
        const char* cause;
        // Failing to connect, log in or reach the folder counts as a missing source; a transfer
        // shorter than the listing counts as an I/O error.
        int32_t result;
    } cases[] = {
        {closedPort, "Network error 10061", COPY_SOURCE_MISSING},
        {busy.Port(), "421 Too many connections", COPY_SOURCE_MISSING},
        {strict.Port(), "530 Login incorrect.", COPY_SOURCE_MISSING},
        {empty.Port(), "550 No such folder.", COPY_SOURCE_MISSING},
        {shortData.Port(), "the transfer gave 500 bytes where the listing gave 1000", COPY_IO_ERROR},
    };
    for (const auto& c : cases)
    {
        std::mutex mutex;
        std::vector<std::string> notes;
        CCopyJob job;
        // Without the pause between looks for a missing source, the four source-missing cases run
        // quickly.
        job.m_nRetryDelayMS = 0;
        ASSERT_TRUE(job.Start(
            nullptr, "ftp://127.0.0.1:" + std::to_string(c.port) + "/|user|pa55word|/clips/a.mpg", dir / "a.mpg",
            nullptr, [&](const std::string& note) {
                std::lock_guard<std::mutex> lock(mutex);
                notes.push_back(note);
            }));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (job.IsBusy() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_FALSE(job.IsBusy());
        EXPECT_EQ(job.m_nResult.load(), c.result) << c.cause;
        std::lock_guard<std::mutex> lock(mutex);
        // Each failure yields exactly one note. It must contain the server's cause, and the
        // password from the source must not appear in it.
        ASSERT_EQ(notes.size(), 1u) << c.cause;
        EXPECT_NE(notes[0].find(c.cause), std::string::npos) << notes[0];
        EXPECT_EQ(notes[0].find("pa55word"), std::string::npos) << notes[0];
    }
}

// Shutdown waits for a worker only until its deadline; one that does not end
// by then is left running, and the job says so.
TEST(CopyWorker, JoinUntilLeavesAWorkerThatDoesNotEndInTime)
{
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "src.mpg", "data");
    // Declared first, so on an early failure the gate opens before the job joins.
    CCopyJob job;
    std::mutex gate;
    // The test holds the gate, so the worker's reply callback blocks on it.
    std::unique_lock<std::mutex> held(gate);
    std::atomic<bool> reported{false};
    // The destination folder is missing: the worker reports, and its report
    // waits at the gate (as a worker stuck in the system would).
    ASSERT_TRUE(job.Start(nullptr, dir / "src.mpg", dir / "missing/dst.mpg",
                          [&](const char*, const std::string&) {
                              // Set before blocking, so the test knows the worker is now stuck in
                              // the callback.
                              reported = true;
                              std::lock_guard<std::mutex> wait(gate);
                          }));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!reported && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(reported);
    const auto start = std::chrono::steady_clock::now();
    // JoinUntil returns false once the deadline passes with the worker still running, and it must
    // return soon after the deadline rather than waiting for the worker.
    EXPECT_FALSE(job.JoinUntil(start + std::chrono::milliseconds(200)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_TRUE(job.IsBusy());
    // Opening the gate lets the callback return, and the worker ends and drops its busy flag.
    held.unlock();
    while (job.IsBusy() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(job.IsBusy());
    // An idle job joins at once.
    EXPECT_TRUE(job.JoinUntil(std::chrono::steady_clock::now()));
}

// A copy confined to the station's folders, as a recording's copy-out runs
// (cache to share): a source or destination folder that is a link out, and
// links planted at the destination's name and its temporary, are never
// followed; the outside files keep their content.
TEST(CopyWorker, AConfinedCopyNeverReadsOrWritesThroughALinkOut)
{
    testsupport::TempDir dir;
    const std::string cache = dir / "cache";
    const std::string share = dir / "share";
    const std::string outside = dir / "outside";
    for (const std::string& folder : {cache, share, outside})
        std::filesystem::create_directories(folder);
    testsupport::WriteFile(cache + "/rec.mpg", "recorded");
    testsupport::WriteFile(outside + "/rec.mpg", "outside");
    testsupport::WriteFile(outside + "/victim", "keep me");
    // Folder links out of both cache and share, and links at the destination name and at its
    // temporary, all point into outside.
    symlink(outside.c_str(), (share + "/out-link").c_str());
    symlink(outside.c_str(), (cache + "/out-link").c_str());
    symlink((outside + "/victim").c_str(), (share + "/rec.mpg").c_str());
    symlink((outside + "/victim").c_str(), CopyTempNameFor(share + "/rec.mpg").c_str());
    struct Case
    {
        std::string source, destination;
        int32_t result;
        std::string line; // the reply, "" for none
    };
    // A destination folder reached through a link fails to open with an R0 reply. A source reached
    // through a link counts as missing, with no reply. A destination that is itself a link is
    // replaced by a real copy.
    const Case cases[] = {
        {cache + "/rec.mpg", share + "/out-link/new.mpg", COPY_IO_ERROR,
         "R0 Error. Can't open dest filename " + share + "/out-link/new.mpg"},
        {cache + "/out-link/rec.mpg", share + "/new.mpg", COPY_SOURCE_MISSING, ""},
        {cache + "/rec.mpg", share + "/rec.mpg", COPY_DONE, ""},
    };
    for (const Case& c : cases)
    {
        CopyRun run;
        // The confinement must be set before Start.
        run.m_job.m_ConfineToFolders = {cache, share};
        ASSERT_TRUE(run.Start(c.source, c.destination));
        EXPECT_EQ(run.Wait(), c.result) << c.source << " -> " << c.destination;
        EXPECT_EQ(run.Lines(), c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line})
            << c.source << " -> " << c.destination;
    }
    // share/rec.mpg is now a regular file holding the recording, while the victim it used to point
    // at is unchanged.
    EXPECT_EQ(testsupport::ReadFile(share + "/rec.mpg"), "recorded");
    EXPECT_FALSE(Exists(share + "/new.mpg"));
    EXPECT_FALSE(Exists(outside + "/new.mpg"));
    EXPECT_EQ(testsupport::ReadFile(outside + "/victim"), "keep me");
    EXPECT_EQ(testsupport::ReadFile(outside + "/rec.mpg"), "outside");
    struct stat st{};
    // lstat does not follow links, so its failure shows that nothing, not even the planted link,
    // is left at the temporary name.
    EXPECT_NE(lstat(CopyTempNameFor(share + "/rec.mpg").c_str(), &st), 0);
}
