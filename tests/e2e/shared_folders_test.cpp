// The real server where a client's names meet links and other processes: a
// ".." behind a link, a folder swapped for a link while copies run, links
// planted where the server writes, and a second and third server sharing
// one cache folder. Nothing outside the mapped folders is ever read or
// written, and no server removes a temporary another live one writes.
#include "queue/copy_job.h"
#include "support/line_client.h"
#include "support/server_process.h"
#include "support/temp_dir.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <thread>

using testsupport::LineClient;
using testsupport::ServerProcess;

namespace
{
bool Exists(const std::string& path)
{
    struct stat st{};
    return lstat(path.c_str(), &st) == 0;
}

std::string Padded(const std::string& text, size_t size)
{
    std::string out = text;
    out.resize(size, '.');
    return out;
}

std::string QueueCopy(int channel, int sequence, const std::string& name, bool background = false)
{
    return "C " + std::to_string(channel) + " " + std::to_string(sequence) + " 0 Queue Level=Copy;Filename=" +
           name + ";" + (background ? "Background=Yes;" : "");
}

// One server with a mapped share, and a folder outside everything it may use.
struct ConfinedServer : ::testing::Test
{
    ServerProcess server;
    std::unique_ptr<LineClient> client;
    std::string share, outside, cache;

    void SetUp() override
    {
        share = server.Path("share");
        outside = server.Path("outside");
        cache = server.Path("LocalFileCache");
        std::filesystem::create_directories(share);
        std::filesystem::create_directories(outside + "/sub");
        server.WriteIni("[Log]\nEnable=Yes\n[Cache]\nUseLocalCache=Yes\n[Path Mapping]\n\\\\server\\share=" + share +
                        "\n");
        ASSERT_TRUE(server.Start());
        client = testsupport::ConnectWhenListening(server);
        ASSERT_TRUE(client && client->Connected()) << server.Stderr();
    }
    void TearDown() override { EXPECT_EQ(server.Stop(), 0) << server.Stderr(); }
};
} // namespace

// A link inside the share followed by "..": the kernel follows the link
// first, so the name leads to the outside folder; in both name forms it is a
// missing file and nothing of the outside reaches the cache.
TEST_F(ConfinedServer, DotDotBehindALinkIsAMissingFile)
{
    testsupport::WriteFile(outside + "/secret.mpg", "outside data");
    ASSERT_EQ(symlink((outside + "/sub").c_str(), (share + "/lnk").c_str()), 0);
    const std::string names[] = {"\\\\server\\share\\lnk\\..\\secret.mpg", share + "/lnk/../secret.mpg"};
    int sequence = 0;
    for (const std::string& name : names)
    {
        ++sequence;
        ASSERT_TRUE(client->SendLine(QueueCopy(2, sequence, name)));
        const std::string reply = client->ReadLineStartingWith("R0 2 " + std::to_string(sequence) + " 0 ", 20000);
        EXPECT_NE(reply.find("missing. Aborting."), std::string::npos) << name << ": " << reply;
        EXPECT_FALSE(Exists(cache + "/secret.mpg")) << name;
    }
}

// A mapped subfolder swapped for a link to an outside folder, over and over,
// while 300 copies from it run: every copy that completes holds the share's
// data, never the outside file's.
TEST_F(ConfinedServer, AFolderSwappedForALinkDuring300CopiesNeverLeaksOutsideData)
{
    constexpr int kCopies = 300;
    constexpr size_t kSize = 8192;
    std::filesystem::create_directories(share + "/clips");
    std::filesystem::create_directories(outside + "/clips");
    auto clip = [](int i) { return "c" + std::to_string(1000 + i) + ".mpg"; };
    for (int i = 0; i < kCopies; ++i)
    {
        testsupport::WriteFile(share + "/clips/" + clip(i), Padded("inside " + clip(i), kSize));
        testsupport::WriteFile(outside + "/clips/" + clip(i), Padded("OUTSIDE " + clip(i), kSize));
    }
    ASSERT_EQ(symlink((outside + "/clips").c_str(), (share + "/clips.alt").c_str()), 0);
    std::atomic<bool> stop{false};
    std::atomic<int> swaps{0};
    std::thread swapper(
        [&]
        {
            while (!stop.load())
                if (renameat2(AT_FDCWD, (share + "/clips").c_str(), AT_FDCWD, (share + "/clips.alt").c_str(),
                              RENAME_EXCHANGE) == 0)
                    ++swaps;
        });

    for (int i = 0; i < kCopies; ++i)
        ASSERT_TRUE(client->SendLine(QueueCopy(5, i + 1, "\\\\server\\share\\clips\\" + clip(i), i % 2 == 1)));
    // Each copy ends in the cache or with its R0 line.
    std::set<int> failed;
    auto copied = [&](int i) { return Exists(cache + "/" + clip(i)); };
    auto finished = [&]
    {
        for (std::string line = client->ReadLine(50); !line.empty(); line = client->ReadLine(50))
            if (line.rfind("R0 5 ", 0) == 0)
                failed.insert(std::stoi(line.substr(5)) - 1);
        for (int i = 0; i < kCopies; ++i)
            if (!copied(i) && !failed.count(i))
                return false;
        return true;
    };
    const bool allEnded = server.WaitFor(finished, 240000);
    stop = true;
    swapper.join();
    ASSERT_TRUE(allEnded) << failed.size() << " failed";
    EXPECT_GT(swaps.load(), kCopies);
    int completed = 0;
    for (int i = 0; i < kCopies; ++i)
        if (copied(i))
        {
            ++completed;
            EXPECT_EQ(testsupport::ReadFile(cache + "/" + clip(i)), Padded("inside " + clip(i), kSize)) << clip(i);
        }
    EXPECT_GT(completed, 0);
}

// Links planted at every name a copy writes (its temporary and its cached
// name, each pointing at a file outside): the links are replaced, the
// outside files keep their content, and the cached clip is the share's.
TEST_F(ConfinedServer, LinksPlantedAtEachWrittenNameAreNeverFollowed)
{
    const std::string victim = outside + "/victim.mpg";
    const std::string clipData = Padded("clip data", 4096);
    testsupport::WriteFile(share + "/clip.mpg", clipData);
    // The victim looks like an up-to-date copy: same length and time.
    testsupport::WriteFile(victim, Padded("keep me", 4096));
    struct stat source{};
    ASSERT_EQ(stat((share + "/clip.mpg").c_str(), &source), 0);
    const timespec times[2] = {source.st_mtim, source.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, victim.c_str(), times, 0), 0);
    ASSERT_EQ(symlink(victim.c_str(), CopyTempNameFor(cache + "/clip.mpg", server.Pid()).c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), (cache + "/clip.mpg").c_str()), 0);

    const std::string queue = QueueCopy(3, 1, "\\\\server\\share\\clip.mpg");
    ASSERT_TRUE(client->SendLine(queue));
    struct stat cached{};
    EXPECT_TRUE(server.WaitFor([&] { return lstat((cache + "/clip.mpg").c_str(), &cached) == 0 && S_ISREG(cached.st_mode); }));
    EXPECT_EQ(testsupport::ReadFile(cache + "/clip.mpg"), clipData);
    EXPECT_EQ(testsupport::ReadFile(victim), Padded("keep me", 4096));
    EXPECT_FALSE(Exists(CopyTempNameFor(cache + "/clip.mpg", server.Pid())));
}

namespace
{
// A server of the shared-cache test: its own working folder and port, the
// cache and share of the others.
struct SharingServer
{
    ServerProcess process;
    std::unique_ptr<LineClient> client;

    void Start(const std::string& share, const std::string& cache)
    {
        process.WriteIni("[Log]\nEnable=Yes\n[Cache]\nUseLocalCache=Yes\n[Cardovelline]\nLocalFileCachePath=" +
                         cache + "\n[Path Mapping]\n\\\\server\\share=" + share + "\n");
        ASSERT_TRUE(process.Start());
        client = testsupport::ConnectWhenListening(process);
        ASSERT_TRUE(client && client->Connected()) << process.Stderr();
    }
    std::string Temporary(const std::string& cache) const
    {
        return CopyTempNameFor(cache + "/big.mpg", process.Pid());
    }
    // The answer to the request asked again once the server answers it (it
    // says nothing while the entry's worker is still winding up).
    std::string AskAgain(const std::string& line)
    {
        std::string reply;
        process.WaitFor([&] { return client->SendLine(line) && !(reply = client->ReadLine(500)).empty(); });
        return reply;
    }
};

// Writes a file of `megabytes` MiB with a pattern that differs per MiB.
void WritePatternFile(const std::string& path, int megabytes)
{
    std::string block(1 << 20, '\0');
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    for (int m = 0; m < megabytes; ++m)
    {
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>((i * 7 + static_cast<size_t>(m)) & 0xff);
        ASSERT_EQ(std::fwrite(block.data(), 1, block.size(), f), block.size());
    }
    ASSERT_EQ(std::fclose(f), 0);
}

bool SameContent(const std::string& a, const std::string& b)
{
    FILE* fa = std::fopen(a.c_str(), "rb");
    FILE* fb = std::fopen(b.c_str(), "rb");
    bool same = fa && fb;
    std::string ba(1 << 20, '\0'), bb(1 << 20, '\0');
    while (same)
    {
        const size_t na = std::fread(ba.data(), 1, ba.size(), fa);
        const size_t nb = std::fread(bb.data(), 1, bb.size(), fb);
        same = na == nb && ba.compare(0, na, bb, 0, nb) == 0;
        if (na == 0)
            break;
    }
    if (fa)
        std::fclose(fa);
    if (fb)
        std::fclose(fb);
    return same;
}
} // namespace

// Two servers copy one 300 MB clip into one shared cache at once; a third,
// killed in the middle of its own copy, starts again meanwhile: its start-up
// removes the temporary it left (its writer is gone) and neither of the
// running copies' temporaries, and both running copies succeed.
TEST(SharedCache, TwoServersCopyAtOnceAndARestartRemovesOnlyAKilledWritersTemporary)
{
    testsupport::TempDir dir;
    const std::string share = dir / "share";
    const std::string cache = dir / "cache";
    std::filesystem::create_directories(share);
    std::filesystem::create_directories(cache);
    WritePatternFile(share + "/big.mpg", 300);
    const std::string queue = QueueCopy(1, 1, "\\\\server\\share\\big.mpg");

    SharingServer killed, a, b;
    killed.Start(share, cache);
    ASSERT_TRUE(killed.client->SendLine(queue));
    const std::string killedTemp = killed.Temporary(cache);
    ASSERT_TRUE(killed.process.WaitFor([&] { return std::filesystem::exists(killedTemp) &&
                                                    std::filesystem::file_size(killedTemp) > 0; }));
    ASSERT_EQ(::kill(killed.process.Pid(), SIGKILL), 0);
    ASSERT_TRUE(killed.process.WaitFor([&] { return !killed.process.IsRunning(); }));
    ASSERT_TRUE(Exists(killedTemp));

    a.Start(share, cache);
    b.Start(share, cache);
    ASSERT_TRUE(a.client->SendLine(queue));
    ASSERT_TRUE(b.client->SendLine(queue));
    const std::string tempA = a.Temporary(cache);
    const std::string tempB = b.Temporary(cache);
    ASSERT_TRUE(a.process.WaitFor([&] { return Exists(tempA) && Exists(tempB); }));

    // The killed server starts again while both copy.
    killed.client.reset();
    killed.Start(share, cache);
    EXPECT_TRUE(killed.process.WaitFor([&] { return !Exists(killedTemp); }));

    // Both copies end, and each reports its success when asked again.
    EXPECT_TRUE(a.process.WaitFor([&] { return !Exists(tempA) && !Exists(tempB); }, 180000));
    EXPECT_EQ(a.AskAgain(queue), "R2 1 1 0 Operation Successfully completed.");
    EXPECT_EQ(b.AskAgain(queue), "R2 1 1 0 Operation Successfully completed.");
    EXPECT_TRUE(SameContent(share + "/big.mpg", cache + "/big.mpg"));
    // Nothing but the clip is left in the cache.
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(cache))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"big.mpg"});
    for (SharingServer* s : {&killed, &a, &b})
        EXPECT_EQ(s->process.Stop(), 0) << s->process.Stderr();
}
