// Folder locks and unique numbers on real FTP servers that replace an
// existing target on rename (vsftpd, and pyftpdlib as it comes), shared by
// two processes while listings fail now and then on the way (a proxy injects
// the failures), and credentials standing at the end of the folder path.
#include "files/ftp_file.h"
#include "files/ftp_file2.h"
#include "platform/fs/file_ops.h"
#include "support/forked_racer.h"
#include "support/ftp_fault_proxy.h"
#include "support/local_ports.h"
#include "support/shared_ftp_server.h"
#include "support/private_temp_base.h"
#include "support/unique_id_race.h"
#include "support/temp_dir.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using testsupport::ForkedRacer;
using testsupport::LittleEndian;
using testsupport::FtpFaultProxy;
using testsupport::SharedFtpServer;
using testsupport::TakeIdsFromBothGenerationsAndAnotherProcess;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WithPort;
using testsupport::WriteFile;

namespace
{
class SharedFolderFtp : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        testsupport::UsePrivateTempBase();
        if (!testsupport::WaitForLocalPortsToDrain())
            std::cerr << "Many local ports are still held by closed connections; the test may find none free.\n";
        m_server = std::make_unique<SharedFtpServer>(GetParam());
        ASSERT_TRUE(m_server->Running()) << m_server->Why();
        CFTPFile::CloseAllConnections(); // nothing forked racers would share
        CFTPFile2::SetFtpPauseMs(0);
    }
    void TearDown() override
    {
        CFTPFile::CloseAllConnections();
        CFTPFile2::SetFtpPauseMs(1000);
    }
    int CountIn(const std::string& prefix) const
    {
        int n = 0;
        CFTPFile finder;
        for (std::string name = finder.FindFirst(m_server->Shared() + "/*"); !name.empty(); name = finder.FindNext())
            n += name.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
        finder.FindClose();
        return n;
    }
    // Each round both processes race for the lock in folder; the winner holds
    // it until told to give it back, and the other may take it only then. A
    // holder marks its time inside with a file made "new only", so a second
    // holder finds the mark and reports it. With staggerMs, the second process
    // starts 0 to 7 steps of it after the first, a step more each round.
    void RaceForTheLock(const std::string& folder, int rounds, int staggerMs = 0)
    {
        TempDir marks;
        const std::string inside = marks / "inside";
        // Takes the lock ('1', or '0' when another process took it first, 'X'
        // when the other one holds it too) or gives it back ('r').
        auto step = [&, holding = false]() mutable -> char {
            if (holding)
            {
                unlink(inside.c_str());
                CFTPFile().UnlockDirectory(folder);
                holding = false;
                return 'r';
            }
            CFTPFile f;
            if (!f.LockDirectory(folder, 3600, 20, 60000))
                return '0';
            int fd = open(inside.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
            if (fd < 0)
                return 'X';
            close(fd);
            holding = true;
            return '1';
        };
        ForkedRacer a(step), b(step);
        ASSERT_TRUE(a.Started() && b.Started());
        int secondTakes = 0;
        for (int round = 0; round < rounds; ++round)
        {
            a.Go();
            std::this_thread::sleep_for(std::chrono::milliseconds(staggerMs * (round % 8)));
            b.Go();
            bool aFirst = false;
            for (int waited = 0; waited < 120000; waited += 10)
            {
                if (a.Answered(0) || b.Answered(10))
                {
                    aFirst = a.Answered(0);
                    break;
                }
            }
            ForkedRacer& first = aFirst ? a : b;
            ForkedRacer& second = aFirst ? b : a;
            // A taker that finds another one ahead of it gives up at once ('0').
            char firstResult = first.Result();
            ASSERT_TRUE(firstResult == '0' || firstResult == '1') << "round " << round << ": " << firstResult;
            ForkedRacer& winner = firstResult == '1' ? first : second;
            ForkedRacer& other = firstResult == '1' ? second : first;
            char otherResult = firstResult == '1' ? 0 : '0';
            if (firstResult == '0')
            {
                ASSERT_EQ(winner.Result(120000), '1') << "round " << round << ": nobody took the lock";
            }
            // While the winner holds the lock the other one has it not.
            if (otherResult == 0 && other.Answered(0))
                otherResult = other.Result();
            ASSERT_TRUE(otherResult == 0 || otherResult == '0') << "round " << round << ": " << otherResult;
            winner.Go();
            ASSERT_EQ(winner.Result(), 'r') << "round " << round;
            if (otherResult == 0)
                otherResult = other.Result(120000);
            ASSERT_TRUE(otherResult == '0' || otherResult == '1') << "round " << round << ": " << otherResult;
            if (otherResult == '1')
            {
                ++secondTakes;
                other.Go();
                ASSERT_EQ(other.Result(), 'r') << "round " << round;
            }
        }
        EXPECT_GT(secondTakes, 0); // a waiting taker gets the lock once it is given back
        EXPECT_FALSE(fsys::FileExists(m_server->Shared() + "/$LockDir.dat"));
        EXPECT_EQ(CountIn("ZZQVTemp"), 0);
    }
    std::unique_ptr<SharedFtpServer> m_server;
};
} // namespace

// Every seventh listing fails on the way. Each round takes some 100 ms over
// FTP: 400 rounds keep the test within tens of seconds.
TEST_P(SharedFolderFtp, TwoProcessesNeverHoldTheLockAtOnceWhileListingsFail)
{
    FtpFaultProxy proxy(m_server->Port(), 7);
    ASSERT_TRUE(proxy.Running());
    RaceForTheLock(WithPort(m_server->Url("shared/"), proxy.Port()), 400);
}

// Every listing's data comes late, so a listing shows the folder over a span
// of time: a server that reads the names at the command and looks each one up
// as it sends (pyftpdlib) passes over a taker's claim renamed into the lock
// meanwhile, and shows neither. The second taker starts 0-35 ms after the
// first, so that the first one's rename falls within the second one's
// listing in some rounds whatever the machine's pace. (vsftpd reads the
// folder once the data connection is open, so the delay widens nothing there.)
class LaggingListingsFtp : public SharedFolderFtp
{
};

TEST_P(LaggingListingsFtp, TwoProcessesNeverHoldTheLockAtOnce)
{
    FtpFaultProxy proxy(m_server->Port(), 0, -1, 20);
    ASSERT_TRUE(proxy.Running());
    RaceForTheLock(WithPort(m_server->Url("shared/"), proxy.Port()), 80, 5);
}

// A first- and a second-generation caller of this process and a caller in
// another process take numbers at once.
TEST_P(SharedFolderFtp, UniqueIdsOfBothGenerationsAndAnotherProcessNeverRepeat)
{
    const std::string folder = m_server->Url("shared/");
    // Every number is a lock, a download and an upload over FTP; the same
    // race with 2,000 numbers each runs on a local folder (folder_lock_test).
    constexpr int kEach = 150;
    WriteFile(m_server->Shared() + "/ID.dat", LittleEndian(0));
    chmod((m_server->Shared() + "/ID.dat").c_str(), 0666);
    int fromCounter = 0;
    TakeIdsFromBothGenerationsAndAnotherProcess(folder, kEach, &fromCounter);
    // A number the file could not give (a transfer failed on the way, or the
    // lock was not had in time on a slow run) comes from the taker's own
    // counter; nearly all come from the file, and the file went past each.
    std::string next = ReadFile(m_server->Shared() + "/ID.dat");
    ASSERT_EQ(next.size(), 4u);
    uint32_t fromFile = static_cast<unsigned char>(next[0]) | static_cast<unsigned char>(next[1]) << 8;
    EXPECT_LE(fromFile, 3u * kEach);
    EXPECT_GE(fromFile, 3u * kEach - fromCounter);
    EXPECT_LE(fromCounter, 3 * kEach / 10);
    EXPECT_EQ(CountIn("$Lock"), 0);
}

// Credentials at the end of the folder path serve every look-up, take and
// removal: a lock taken is seen as held, and unlocking removes it.
TEST_P(SharedFolderFtp, CredentialsAtTheEndOfThePathLockAndUnlock)
{
    const std::string folder = m_server->Url("").substr(0, m_server->Url("").find('|')) + "shared/|" +
                               m_server->User() + "|" + m_server->Password() + "|";
    const std::string lockFile = m_server->Shared() + "/$LockDir.dat";
    CFTPFile f;
    ASSERT_TRUE(f.LockDirectory(folder, 3600, 10, 2000)) << f.GetErrorText();
    EXPECT_EQ(ReadFile(lockFile), LittleEndian(CFTPFile::LockOwnerId()));
    EXPECT_TRUE(f.OwnsDirectoryLock(folder));
    // Another process's fresh lock is seen as held.
    ForkedRacer other([&] { return CFTPFile().LockDirectory(folder, 3600, 10, 300) ? '1' : '0'; });
    ASSERT_TRUE(other.Started());
    other.Go();
    EXPECT_EQ(other.Result(), '0');
    f.UnlockDirectory(folder);
    EXPECT_FALSE(fsys::FileExists(lockFile));
    EXPECT_TRUE(f.LockDirectory(folder, 3600, 10, 2000)) << f.GetErrorText();
    f.UnlockDirectory(folder);
    EXPECT_FALSE(fsys::FileExists(lockFile));

    // The unique number takes its lock and its file with them too.
    EXPECT_EQ(CFTPFile().GetUniqueId(folder), 0);
    EXPECT_EQ(CFTPFile2().GetUniqueId(folder), 1);
    EXPECT_EQ(ReadFile(m_server->Shared() + "/ID.dat"), LittleEndian(2));
    EXPECT_EQ(CountIn("$Lock"), 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, SharedFolderFtp, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Vsftpd" : "Pyftpdlib";
                         });
INSTANTIATE_TEST_SUITE_P(Server, LaggingListingsFtp, ::testing::Values(false),
                         [](const ::testing::TestParamInfo<bool>&) { return std::string("Pyftpdlib"); });
