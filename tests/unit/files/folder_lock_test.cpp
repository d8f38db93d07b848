// Folder locks, temporary names and unique numbers for processes that share a
// folder, locally and on an FTP server that refuses to replace on rename.
#include "files/ftp_file.h"
#include "files/ftp_file2.h"
#include "files/unique_id.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/path_map.h"
#include "support/forked_racer.h"
#include "support/local_ports.h"
#include "support/unique_id_race.h"
#include "support/py_ftp_server.h"
#include "support/private_temp_base.h"
#include "support/temp_dir.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <poll.h>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using testsupport::ForkedRacer;
using testsupport::TakeIdsFromBothGenerationsAndAnotherProcess;
using testsupport::PyFtpServer;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace
{
std::string Bytes(uint32_t v)
{
    char b[4] = {char(v & 255), char(v >> 8 & 255), char(v >> 16 & 255), char(v >> 24 & 255)};
    return std::string(b, 4);
}

uint32_t ValueOf(const std::string& bytes)
{
    if (bytes.size() != 4)
        return 0xFFFFFFFFu;
    const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes.data());
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// Files in a folder whose names start with the text.
int CountStartingWith(const std::string& folder, const std::string& prefix)
{
    int n = 0;
    CFTPFile finder;
    for (std::string name = finder.FindFirst(folder + "/*"); !name.empty(); name = finder.FindNext())
        n += name.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
    finder.FindClose();
    return n;
}

// Rounds in which two processes race for the lock of folder: exactly one wins.
void RaceForLock(const std::string& folder, int rounds)
{
    auto attempt = [folder] { return CFTPFile().LockDirectory(folder, 3600, 1, 0) ? '1' : '0'; };
    ForkedRacer a(attempt), b(attempt);
    ASSERT_TRUE(a.Started() && b.Started());
    for (int round = 0; round < rounds; ++round)
    {
        a.Go();
        b.Go();
        char ra = a.Result(), rb = b.Result();
        ASSERT_TRUE(ra != 0 && rb != 0) << "round " << round << ": a racer did not answer";
        ASSERT_EQ((ra == '1') + (rb == '1'), 1) << "round " << round;
        CFTPFile().UnlockDirectory(folder);
    }
}

// Two processes take n numbers each at once: all 2n differ.
void TakeIdsAtOnce(const std::string& folder, int n)
{
    auto take = [folder, n] {
        std::string ids;
        for (int i = 0; i < n; ++i)
            ids += Bytes(static_cast<uint32_t>(CFTPFile().GetUniqueId(folder)));
        return ids;
    };
    // Each racer takes its n numbers in one step and passes them back by file.
    TempDir out;
    auto step = [&](const std::string& file) {
        return [&, file] {
            WriteFile(file, take());
            return '1';
        };
    };
    ForkedRacer a(step(out / "a")), b(step(out / "b"));
    ASSERT_TRUE(a.Started() && b.Started());
    a.Go();
    b.Go();
    ASSERT_EQ(a.Result(), '1');
    ASSERT_EQ(b.Result(), '1');
    std::set<uint32_t> all;
    for (const std::string& file : {out / "a", out / "b"})
    {
        std::string ids = ReadFile(file);
        ASSERT_EQ(ids.size(), static_cast<size_t>(4 * n));
        for (size_t at = 0; at < ids.size(); at += 4)
            all.insert(ValueOf(ids.substr(at, 4)));
    }
    EXPECT_EQ(all.size(), static_cast<size_t>(2 * n)) << "a number was handed out twice";
}

class FolderLockLocal : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fsys::SetPathMappings({{"X:", m_dir.Path()}});
        ASSERT_EQ(mkdir((m_dir / "shared").c_str(), 0755), 0);
    }
    void TearDown() override { fsys::SetPathMappings({}); }
    std::string Shared(const std::string& name = "") const { return m_dir / ("shared/" + name); }
    TempDir m_dir;
};
} // namespace

TEST_F(FolderLockLocal, UniqueIdsOfBothGenerations)
{
    CFTPFile first;
    EXPECT_EQ(first.GetUniqueId("X:\\shared\\"), 0); // a new file holds 1 after the first number
    EXPECT_EQ(ReadFile(Shared("ID.dat")), Bytes(1));
    EXPECT_EQ(first.GetUniqueId("X:/shared/clip.mpg"), 1); // a file path: its folder's "ID.dat"
    EXPECT_EQ(ReadFile(Shared("ID.dat")), Bytes(2));
    WriteFile(Shared("ID.dat"), Bytes(99999));
    EXPECT_EQ(first.GetUniqueId("X:\\shared\\"), 99999);
    EXPECT_EQ(ReadFile(Shared("ID.dat")), Bytes(0));
    // A damaged file's number out of range is followed by 0.
    WriteFile(Shared("ID.dat"), Bytes(0x7FFFFFFF));
    EXPECT_EQ(first.GetUniqueId("X:\\shared\\"), 0x7FFFFFFF);
    EXPECT_EQ(ReadFile(Shared("ID.dat")), Bytes(0));
    WriteFile(Shared("ID.dat"), Bytes(7));
    EXPECT_EQ(first.GetUniqueIdText("X:\\shared\\"), "00007");
    EXPECT_EQ(CountStartingWith(Shared(), "$Lock"), 0); // the lock around the update is gone

    // The newer class numbers a new file from its counter, which then follows.
    CFTPFile2::TempNameCounter().Set(500);
    CFTPFile2 second;
    ASSERT_EQ(mkdir(Shared("new").c_str(), 0755), 0);
    EXPECT_EQ(second.GetUniqueId("X:\\shared\\new\\"), 500);
    EXPECT_EQ(ReadFile(Shared("new/ID.dat")), Bytes(501));
    EXPECT_EQ(second.GetUniqueId("X:\\shared\\new\\"), 501);
    EXPECT_EQ(CFTPFile2::TempNameCounter().Take(99999), 502);

    // No usable file: the process's own counter, and the technical log says
    // so (a number from the file says nothing).
    std::vector<std::string> notes;
    first.SetTechLogSink([&notes](const std::string& note) { notes.push_back(note); });
    second.SetTechLogSink([&notes](const std::string& note) { notes.push_back(note); });
    EXPECT_EQ(second.GetUniqueId("X:\\shared\\new\\"), 502);
    EXPECT_EQ(first.GetUniqueId("X:\\shared\\"), 8);
    EXPECT_TRUE(notes.empty());
    CFTPFile::TempNameCounter().Set(42);
    EXPECT_EQ(first.GetUniqueId("no-folder"), 42);
    EXPECT_EQ(first.GetUniqueId("no-folder"), 43);
    auto start = std::chrono::steady_clock::now();
    const int fromMissing = first.GetUniqueId("X:\\missing\\");
    EXPECT_GT(fromMissing, 43); // no waiting for a lock that cannot be made
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
    const int fromNewer = second.GetUniqueId("X:\\missing\\");
    ASSERT_EQ(notes.size(), 4u);
    const std::string own = "comes from this process's own counter, not from the folder's ID.dat: ";
    EXPECT_EQ(notes[0], "GetUniqueId: the number 42 " + own + "no-folder names no folder.");
    EXPECT_EQ(notes[2].rfind("GetUniqueId: the number " + std::to_string(fromMissing) + " " + own, 0), 0u)
        << notes[2];
    EXPECT_NE(notes[2].find("$LockID.dat"), std::string::npos) << notes[2];
    EXPECT_EQ(notes[3].rfind("GetUniqueId: the number " + std::to_string(fromNewer) + " " + own, 0), 0u)
        << notes[3];
    EXPECT_EQ(first.GetErrorText(), notes[2]);
    EXPECT_EQ(second.GetErrorText(), notes[3]);
}

// A note built from a sink given on the spot (a lambda turned into a
// function object that lives only as long as the note's own initialisation)
// still reaches that sink when the number comes from the counter. The
// capture is too large for the function object's own buffer, so a note that
// kept only a reference would call into freed memory.
TEST(UniqueIdFallbackNote, ReachesASinkGivenAsATemporary)
{
    std::string error;
    std::vector<std::string> notes;
    const std::string tag(64, 't');
    const FallbackNote note(&error, [&notes, tag](const std::string& text)
                            { notes.push_back(tag.substr(0, 1) + text); });
    CTempNameCounter counter;
    counter.Set(7);
    EXPECT_EQ(TakeUniqueId("no-folder", counter, "", "", static_cast<CFTPFile2*>(nullptr), note), 7);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "t" + error);
    EXPECT_EQ(error.rfind("GetUniqueId: the number 7 comes from this process's own counter", 0), 0u) << error;
}

TEST_F(FolderLockLocal, TemporaryNamesBesideAFile)
{
    CFTPFile f;
    CFTPFile::TempNameCounter().Set(9999);
    std::string name = "X:/shared/file.txt|user|pw|";
    ASSERT_TRUE(f.MakeTempNameBeside(name));
    EXPECT_EQ(name, "X:\\shared\\ZZQVTemp9999|user|pw|");
    name = "X:\\shared\\file.txt";
    ASSERT_TRUE(f.MakeTempNameBeside(name));
    EXPECT_EQ(name, "X:\\shared\\ZZQVTemp0"); // after 9,999 the counter starts again
    name = "bad|user|pw";
    EXPECT_FALSE(f.MakeTempNameBeside(name));
    EXPECT_EQ(name, "bad|user|pw");
    CFTPFile2 g;
    name = "ftp://host/dir/a.bin";
    ASSERT_TRUE(g.MakeTempNameBeside(name));
    EXPECT_EQ(name.substr(0, 21), "ftp:\\\\host\\dir\\ZZQVTe");
}

TEST_F(FolderLockLocal, TakePollStaleOwnAndUnlock)
{
    const std::string folder = "X:\\shared\\";
    CFTPFile f;
    EXPECT_FALSE(f.OwnsDirectoryLock(folder));
    ASSERT_TRUE(f.LockDirectory(folder, 60, 10, 0));
    EXPECT_EQ(ReadFile(Shared("$LockDir.dat")), Bytes(CFTPFile::LockOwnerId()));
    EXPECT_TRUE(f.OwnsDirectoryLock(folder));
    EXPECT_TRUE(f.LockDirectory(folder, 60, 10, 0)); // held already by this object
    // Another caller of this process does not hold it with this process's id.
    CFTPFile g;
    EXPECT_FALSE(g.LockDirectory(folder, 60, 10, 50));
    EXPECT_FALSE(g.OwnsDirectoryLock(folder));
    EXPECT_TRUE(f.OwnsDirectoryLock(folder));
    f.UnlockDirectory(folder);
    EXPECT_TRUE(g.LockDirectory(folder, 60, 10, 0));
    g.UnlockDirectory(folder);
    EXPECT_FALSE(fsys::FileExists(Shared("$LockDir.dat")));

    // Another process's fresh lock: polled until the time-out, then refused.
    uint32_t other = CFTPFile::LockOwnerId() + 1;
    WriteFile(Shared("$LockDir.dat"), Bytes(other));
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(f.LockDirectory(folder, 60, 20, 300));
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(waited, 0.3);
    EXPECT_LT(waited, 10.0);
    EXPECT_FALSE(f.OwnsDirectoryLock(folder));
    EXPECT_EQ(ReadFile(Shared("$LockDir.dat")), Bytes(other));

    // The same lock grown stale is broken and taken.
    ASSERT_TRUE(fsys::SetModificationTime(Shared("$LockDir.dat"), time(nullptr) - 120));
    EXPECT_TRUE(f.LockDirectory(folder, 60, 20, 0));
    EXPECT_TRUE(f.OwnsDirectoryLock(folder));

    // Unlocking removes whoever's lock it is.
    WriteFile(Shared("$LockDir.dat"), Bytes(other));
    f.UnlockDirectory(folder);
    EXPECT_FALSE(fsys::FileExists(Shared("$LockDir.dat")));
    EXPECT_EQ(CountStartingWith(Shared(), "ZZQVTemp"), 0); // no temporary file left behind
}

TEST_F(FolderLockLocal, TwoProcessesRacingForOneLockNeverBothWin)
{
    RaceForLock("X:\\shared\\", 1000);
    EXPECT_EQ(CountStartingWith(Shared(), "ZZQVTemp"), 0);
}

TEST_F(FolderLockLocal, TwoProcessesTakingUniqueIdsGetNoDuplicates)
{
    TakeIdsAtOnce("X:\\shared\\", 300);
    EXPECT_EQ(ReadFile(Shared("ID.dat")), Bytes(600));
}

TEST_F(FolderLockLocal, BothGenerationsInOneProcessAndAnotherProcessGetNoDuplicates)
{
    WriteFile(Shared("ID.dat"), Bytes(0));
    int fromCounter = 0;
    TakeIdsFromBothGenerationsAndAnotherProcess("X:\\shared\\", 2000, &fromCounter);
    EXPECT_EQ(fromCounter, 0) << "a local file is always usable";
    EXPECT_EQ(ReadFile(Shared("ID.dat")), Bytes(6000));
    EXPECT_EQ(CountStartingWith(Shared(), "$Lock"), 0);
}

TEST(FolderLockFtp, RacesAndUniqueIdsOnAServerThatRefusesToReplace)
{
    testsupport::UsePrivateTempBase();
    if (!testsupport::WaitForLocalPortsToDrain())
        std::cerr << "Many local ports are still held by closed connections; the test may find none free.\n";
    PyFtpServer server(300, true);
    ASSERT_TRUE(server.Running());
    ASSERT_EQ(mkdir((server.Root() + "/shared").c_str(), 0755), 0);
    std::string folder = server.Url("shared/");
    CFTPFile f;
    // Listings give the time to the minute: a stale age of an hour.
    ASSERT_TRUE(f.LockDirectory(folder, 3600, 10, 0)) << f.GetErrorText();
    EXPECT_TRUE(f.OwnsDirectoryLock(folder));
    EXPECT_EQ(ReadFile(server.Root() + "/shared/$LockDir.dat"), Bytes(CFTPFile::LockOwnerId()));
    f.UnlockDirectory(folder);
    EXPECT_FALSE(fsys::FileExists(server.Root() + "/shared/$LockDir.dat"));
    EXPECT_EQ(f.GetUniqueId(folder), 0);
    EXPECT_EQ(f.GetUniqueId(folder), 1);
    EXPECT_EQ(ReadFile(server.Root() + "/shared/ID.dat"), Bytes(2));
    CFTPFile::CloseAllConnections(); // nothing the forked racers would share

    RaceForLock(folder, 1000);
    TakeIdsAtOnce(folder, 40);
    EXPECT_EQ(ReadFile(server.Root() + "/shared/ID.dat"), Bytes(82));
    EXPECT_EQ(CountStartingWith(server.Root() + "/shared", "ZZQVTemp"), 0);
    EXPECT_EQ(CountStartingWith(server.Root() + "/shared", "$Lock"), 0);
}
