/*
 * Tests the fsys file layer over POSIX: File open and share modes within the process, reads, seeks
 * and failures. It also covers FileFind with wildcard patterns, CopyFile keeping modification
 * time, RenameNoReplace, and the private staging folder with removal of folders no live process
 * holds. Errors come back through FileError, LastError or errno, where kSharingViolation and
 * kNotRegularFile stand beside errno values. Tests that set path mappings or TMPDIR put them back
 * before they end.
 */
#include "platform/fs/file.h"
#include "platform/fs/file_find.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/path_map.h"
#include "platform/fs/staging_folder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

TEST(FsFile, OpenModesCreateTruncateAndKeep)
{
    TempDir dir;
    std::string name = dir / "a.txt";
    WriteFile(name, "hello");
    {
        fsys::File f;
        // modeNoTruncate keeps "hello". Seeking to the end gives 5, and the write makes "hello!"
        // with the position at 6.
        ASSERT_TRUE(f.Open(name, fsys::modeCreate | fsys::modeNoTruncate | fsys::modeWrite));
        EXPECT_EQ(f.Seek(0, fsys::seekEnd), 5);
        EXPECT_TRUE(f.Write("!", 1));
        EXPECT_EQ(f.GetPosition(), 6);
        EXPECT_TRUE(f.Close());
    }
    EXPECT_EQ(ReadFile(name), "hello!");
    {
        fsys::File f;
        // modeCreate without modeNoTruncate empties the existing file.
        ASSERT_TRUE(f.Open(name, fsys::modeCreate | fsys::modeWrite));
        EXPECT_EQ(f.GetLength(), 0);
    }
    fsys::File missing;
    fsys::FileError err;
    // FileError carries both the errno and the name that failed, as it was passed in.
    EXPECT_FALSE(missing.Open(dir / "none.txt", fsys::modeRead, &err));
    EXPECT_EQ(err.nErrno, ENOENT);
    EXPECT_EQ(err.strName, dir / "none.txt");
    EXPECT_FALSE(missing.Open(dir.Path(), fsys::modeRead)); // folders are not files
}

TEST(FsFile, WindowsNamesGoThroughThePathMapping)
{
    TempDir dir;
    WriteFile(dir / "clip.mpg", "data");
    // X: maps onto the temp folder, so "X:\\clip.mpg" opens dir/clip.mpg. Q: has no mapping and
    // fails with ENOENT.
    fsys::SetPathMappings({{"X:", dir.Path()}});
    fsys::File f;
    EXPECT_TRUE(f.Open("X:\\clip.mpg", fsys::modeRead));
    char buf[8] = {};
    // Read returns the bytes it got, 4 of the 8 asked for. buf was zeroed, so it ends as a string.
    EXPECT_EQ(f.Read(buf, 8), 4);
    EXPECT_EQ(std::string(buf), "data");
    f.Close();
    fsys::FileError err;
    EXPECT_FALSE(f.Open("Q:\\clip.mpg", fsys::modeRead, &err));
    EXPECT_EQ(err.nErrno, ENOENT);
    fsys::SetPathMappings({});
}

TEST(FsFile, ShareModesWithinTheProcess)
{
    using namespace fsys;
    struct Case
    {
        unsigned first;
        unsigned second;
        bool secondOpens;
    };
    // Each row gives the first open, the second open, and whether the second succeeds.
    // modeRead|shareDenyWrite then a writer fails because the first denies writing.
    // modeWrite|shareDenyRead twice succeeds since neither reads. shareCompat on the first refuses
    // even a plain reader.
    const Case cases[] = {
        {modeRead | shareDenyNone, modeWrite | shareDenyNone, true},
        {modeRead | shareDenyWrite, modeRead | shareDenyNone, true},
        {modeRead | shareDenyWrite, modeWrite | shareDenyNone, false},
        {modeRead | shareDenyNone, modeRead | shareDenyWrite, true},
        {modeWrite | shareDenyNone, modeRead | shareDenyWrite, false},
        {modeWrite | shareExclusive, modeRead | shareDenyNone, false},
        {modeRead | shareDenyNone, modeWrite | shareExclusive, false},
        {modeRead | shareDenyRead, modeRead | shareDenyNone, false},
        {modeWrite | shareDenyRead, modeWrite | shareDenyNone, true},
        {modeRead | shareCompat, modeRead | shareDenyNone, false},
    };
    TempDir dir;
    std::string name = dir / "shared.bin";
    for (const Case& c : cases)
    {
        WriteFile(name, "keep");
        File a, b;
        ASSERT_TRUE(a.Open(name, c.first));
        // A refused open with modeCreate must not truncate the file.
        bool opened = b.Open(name, c.second | modeCreate);
        EXPECT_EQ(opened, c.secondOpens) << std::hex << c.first << " then " << c.second;
        if (!opened)
        {
            EXPECT_EQ(b.LastError(), kSharingViolation);
            EXPECT_EQ(ReadFile(name), "keep");
        }
        b.Close();
        a.Close();
        // Once both are closed the file opens exclusively again.
        File c2;
        EXPECT_TRUE(c2.Open(name, modeReadWrite | shareExclusive));
    }
}

TEST(FsFile, WriteToFullDeviceReportsFailure)
{
    fsys::File f;
    // /dev/full accepts the open, but the write fails with ENOSPC, and Write must report false.
    ASSERT_TRUE(f.Open("/dev/full", fsys::modeWrite | fsys::shareDenyNone));
    std::string data(4096, 'x');
    EXPECT_FALSE(f.Write(data.data(), static_cast<int64_t>(data.size())));
    EXPECT_EQ(f.LastError(), ENOSPC);
    f.Close();
    // A copy onto the full device fails and leaves the device alone.
    TempDir dir;
    WriteFile(dir / "src.bin", data);
    // stat shows /dev/full is still a character device, not replaced by a regular copy.
    EXPECT_FALSE(fsys::CopyFile(dir / "src.bin", "/dev/full", false));
    struct stat st;
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(FsFile, ReadSeekAndErrorsOnClosedFile)
{
    TempDir dir;
    std::string name = dir / "r.bin";
    WriteFile(name, "0123456789");
    fsys::File f;
    char buf[4];
    // Every call on an unopened File fails: Read and Seek give -1, and Write gives false.
    EXPECT_EQ(f.Read(buf, 4), -1);
    EXPECT_FALSE(f.Write("x", 1));
    EXPECT_EQ(f.Seek(0, fsys::seekBegin), -1);
    ASSERT_TRUE(f.Open(name, fsys::modeRead));
    // Seek returns the new position, 10 - 3 = 7, and a 4-byte read from there gets only the 3
    // left.
    EXPECT_EQ(f.Seek(-3, fsys::seekEnd), 7);
    EXPECT_EQ(f.Read(buf, 4), 3);
    EXPECT_EQ(std::string(buf, 3), "789");
    // A seek before the start fails with -1.
    EXPECT_EQ(f.Seek(-1, fsys::seekBegin), -1);
    EXPECT_FALSE(f.Write("x", 1)); // opened for reading only
}

TEST(FsFind, WindowsWildcards)
{
    struct Case
    {
        const char* name;
        const char* pattern;
        bool match;
    };
    // Case is ignored ("A.MPG" matches "*.mpg"). "?" takes exactly one character, "*.*" also
    // matches a name with no dot, and "*" matches the empty name.
    const Case cases[] = {
        {"a.mpg", "*.*", true},       {"noext", "*.*", true},      {"A.MPG", "*.mpg", true},
        {"a.mpgx", "*.mpg", false},   {"clip1.avi", "clip?.avi", true}, {"clip12.avi", "clip?.avi", false},
        {"abc", "a*c", true},         {"ab", "a*c", false},        {"x.tar.gz", "*.gz", true},
        {"name", "name", true},       {"Name", "NAME", true},      {"", "*", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fsys::MatchesWildcard(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
}

TEST(FsFind, StepsThroughMatchesLikeTheFrameworkFinder)
{
    TempDir dir;
    WriteFile(dir / "b.mpg", "12345");
    WriteFile(dir / "a.MPG", "1");
    WriteFile(dir / "c.txt", "1");
    ASSERT_TRUE(fsys::MakeDirectory(dir / "sub.mpg"));

    fsys::FileFind find;
    ASSERT_TRUE(find.FindFile(dir / "*.mpg"));
    std::vector<std::string> names;
    // FindFile only starts the search. Each FindNextFile moves to the next match and returns false
    // when that match is the last, so the loop records one entry after the last true.
    bool more = true;
    while (more)
    {
        more = find.FindNextFile();
        names.push_back(find.GetFileName() + (find.IsDirectory() ? "/" : ""));
    }
    // c.txt is left out, and the folder sub.mpg matches the pattern like a file; IsDirectory adds
    // its slash.
    EXPECT_EQ(names, (std::vector<std::string>{"a.MPG", "b.mpg", "sub.mpg/"}));

    ASSERT_TRUE(find.FindFile(dir / "b.mpg"));
    // With a single name, the first FindNextFile already returns false, yet it loads that match's
    // length, path and time.
    EXPECT_FALSE(find.FindNextFile());
    EXPECT_EQ(find.GetLength(), 5);
    EXPECT_EQ(find.GetFilePath(), dir / "b.mpg");
    EXPECT_GT(find.GetLastWriteTime(), 1600000000);

    ASSERT_TRUE(find.FindFile(dir / "*.*"));
    // count starts at 1 because the last match comes with a false return. The four entries are
    // three files and sub.mpg.
    int count = 1;
    while (find.FindNextFile())
        ++count;
    EXPECT_EQ(count, 4); // no "." or ".."
    EXPECT_FALSE(find.FindFile(dir / "*.none"));
    EXPECT_FALSE(find.FindFile(dir / "missing.mpg"));
}

TEST(FsOps, CopyKeepsModificationTimeAndHonoursFailIfExists)
{
    TempDir dir;
    // Varied bytes in a size that is not a whole number of MiB, so a dropped, repeated or cut
    // piece would show in the compare.
    std::string big(3 * 1024 * 1024 + 17, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 131 + 7);
    WriteFile(dir / "src.bin", big);
    // Seconds plus nanoseconds; the copy must keep both.
    ASSERT_TRUE(fsys::SetModificationTime(dir / "src.bin", 1500000000, 250000000));
    ASSERT_TRUE(fsys::CopyFile(dir / "src.bin", dir / "dst.bin", true));
    EXPECT_EQ(ReadFile(dir / "dst.bin"), big);
    fsys::FileStatus st;
    ASSERT_TRUE(fsys::GetFileStatus(dir / "dst.bin", &st));
    EXPECT_EQ(st.nMtime, 1500000000);
    EXPECT_EQ(st.nMtimeNsec, 250000000);

    WriteFile(dir / "other.bin", "other");
    // With failIfExists true, an existing target fails with EEXIST and keeps its text; with false,
    // it is overwritten.
    EXPECT_FALSE(fsys::CopyFile(dir / "src.bin", dir / "other.bin", true));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadFile(dir / "other.bin"), "other");
    EXPECT_TRUE(fsys::CopyFile(dir / "src.bin", dir / "other.bin", false));
    EXPECT_EQ(ReadFile(dir / "other.bin"), big);
    EXPECT_FALSE(fsys::CopyFile(dir / "missing.bin", dir / "x.bin", false));
    // A missing source leaves no empty target behind.
    EXPECT_FALSE(fsys::FileExists(dir / "x.bin"));

    // A destination held open exclusively is not overwritten.
    fsys::File held;
    ASSERT_TRUE(held.Open(dir / "dst.bin", fsys::modeWrite | fsys::shareExclusive | fsys::modeCreate |
                                              fsys::modeNoTruncate));
    EXPECT_FALSE(fsys::CopyFile(dir / "other.bin", dir / "dst.bin", false));
}

TEST(FsOps, RenameNeverReplacesAnExistingTarget)
{
    TempDir dir;
    WriteFile(dir / "from.txt", "from");
    WriteFile(dir / "to.txt", "to");
    // The refused rename moves nothing, so both files keep their text. A missing source fails as
    // well.
    EXPECT_FALSE(fsys::RenameNoReplace(dir / "from.txt", dir / "to.txt"));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadFile(dir / "from.txt"), "from");
    EXPECT_EQ(ReadFile(dir / "to.txt"), "to");
    EXPECT_TRUE(fsys::RenameNoReplace(dir / "from.txt", dir / "new.txt"));
    EXPECT_FALSE(fsys::FileExists(dir / "from.txt"));
    EXPECT_EQ(ReadFile(dir / "new.txt"), "from");
    EXPECT_FALSE(fsys::RenameNoReplace(dir / "gone.txt", dir / "x.txt"));
}

namespace
{
// True while some open of the folder holds its lock.
bool FolderLockHeld(const std::string& folder)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A second open's flock conflicts with a holder even within this process, so EWOULDBLOCK means
    // someone holds it. When the lock is free, this takes it only until close.
    const bool held = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (fd >= 0)
        close(fd);
    return held;
}
} // namespace

TEST(FsOps, PrivateStagingFolderIsOwnerOnly)
{
    // A second call returns the same path.
    std::string folder = fsys::PrivateStagingFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(fsys::PrivateStagingFolder(), folder);
    struct stat st;
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Mode 0700 lets only the owner enter or list it.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Held while this process runs, so no other process's clean-up takes it.
    EXPECT_TRUE(FolderLockHeld(folder));
}

// A staging folder goes when no live process holds it: whatever process id
// its name bears (a server in another process-id namespace names one that
// does not run here), a folder another process holds stays until that
// process ends.
TEST(FsOps, StagingFoldersNoLiveProcessHoldsAreRemovedOthersKept)
{
    testsupport::TempDir base;
    const char* saved = std::getenv("TMPDIR");
    std::string savedValue = saved ? saved : "";
    // RemoveAbandonedStagingFolders looks under TMPDIR, so a fresh base limits it to the folders
    // made here.
    setenv("TMPDIR", base.Path().c_str(), 1);
    // A process id that surely ran and ended: a child that exited.
    pid_t child = fork();
    if (child == 0)
        _exit(0);
    ASSERT_GT(child, 0);
    waitpid(child, nullptr, 0);
    // ended and held both bear the exited child's id; only the lock tells them apart. other's name
    // bears no process id.
    const std::string ended = base / ("cardovelline-staging-" + std::to_string(child) + "-abc123");
    const std::string held = base / ("cardovelline-staging-" + std::to_string(child) + "-def456");
    const std::string other = base / "cardovelline-staging-notapid";
    for (const std::string& folder : {ended, held, other})
    {
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        testsupport::WriteFile(folder + "/QVDBTemp0.tmp", "abandoned");
    }
    // ended also holds a nested folder with a file, so removal must take the whole tree.
    ASSERT_EQ(mkdir((ended + "/older").c_str(), 0700), 0);
    testsupport::WriteFile(ended + "/older/QVDBTemp1.tmp", "abandoned too");
    // Another process holds one folder's lock (util-linux flock).
    std::vector<std::string> args{"flock", "-x", held, "sleep", "60"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // In a process group of its own: the lock is shared with its child, and both end together.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    // Group 0 gives the spawned flock a group whose id is its own pid, which kill(-holder, ...)
    // relies on.
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t holder = -1;
    ASSERT_EQ(posix_spawnp(&holder, "flock", nullptr, &attr, argv.data(), environ), 0);
    posix_spawnattr_destroy(&attr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Polls for up to 20 s until the spawned flock has taken the lock.
    while (!FolderLockHeld(held) && std::chrono::steady_clock::now() < deadline)
        usleep(10000);
    ASSERT_TRUE(FolderLockHeld(held));

    // Only ended goes; held and other stay.
    EXPECT_EQ(fsys::RemoveAbandonedStagingFolders(), 1);
    EXPECT_FALSE(fsys::FileExists(ended));
    EXPECT_TRUE(fsys::FileExists(held + "/QVDBTemp0.tmp"));
    EXPECT_TRUE(fsys::FileExists(other + "/QVDBTemp0.tmp"));
    // Once its holder is gone, it goes too.
    kill(-holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    // Waits, within the same deadline, for the killed holder's lock to fall. The second pass then
    // removes held, while other still stays.
    while (FolderLockHeld(held) && std::chrono::steady_clock::now() < deadline)
        usleep(10000);
    EXPECT_EQ(fsys::RemoveAbandonedStagingFolders(), 1);
    EXPECT_FALSE(fsys::FileExists(held));
    // Restores TMPDIR, or removes it if it was unset, so later tests see the environment as
    // before.
    if (saved)
        setenv("TMPDIR", savedValue.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

// A name that is no regular file is refused for reading at once: opening a
// FIFO without a writer, a terminal or an endless device never blocks.
TEST(FsFile, ReadsOnlyRegularFilesAndNeverBlocksInOpen)
{
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    // A FIFO with no writer, an endless device and a terminal master are each tried read-only and
    // read-write, and each must fail with kNotRegularFile.
    for (const std::string& name : {dir / "fifo", std::string("/dev/zero"), std::string("/dev/ptmx")})
        for (unsigned access : {unsigned(fsys::modeRead), unsigned(fsys::modeReadWrite)})
        {
            fsys::File f;
            fsys::FileError err;
            EXPECT_FALSE(f.Open(name, access | fsys::shareDenyNone, &err)) << name;
            EXPECT_EQ(err.nErrno, fsys::kNotRegularFile) << name;
        }
    // The 5 s bound catches an open that blocks, as a FIFO opened without a writer would.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // A regular file reads as before (the descriptor is blocking again).
    WriteFile(dir / "a.txt", "abc");
    fsys::File f;
    ASSERT_TRUE(f.Open(dir / "a.txt", fsys::modeRead));
    char buf[4] = {};
    EXPECT_EQ(f.Read(buf, 3), 3);
    EXPECT_EQ(std::string(buf), "abc");
}

// A new file is closed to other users; an exclusive creation refuses any
// existing name, a link to a file elsewhere included, and leaves its target alone.
TEST(FsFile, NewFilesAreClosedToOthersAndExclusiveCreationFollowsNoLink)
{
    TempDir dir;
    // Under umask 022 a file asked for with 0666 would come out 0644. The 0640 seen shows File
    // asks for narrower permissions itself.
    const mode_t old = umask(022);
    {
        fsys::File f;
        ASSERT_TRUE(f.Open(dir / "new.txt", fsys::modeCreate | fsys::modeWrite));
    }
    umask(old);
    struct stat st{};
    ASSERT_EQ(stat((dir / "new.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    WriteFile(dir / "target.txt", "keep");
    ASSERT_EQ(symlink((dir / "target.txt").c_str(), (dir / "link.txt").c_str()), 0);
    ASSERT_EQ(symlink((dir / "absent.txt").c_str(), (dir / "dangling.txt").c_str()), 0);
    // new.txt is a plain file, link.txt points to a file, and dangling.txt points to nothing.
    // modeCreateNew refuses all three with EEXIST.
    for (const char* name : {"link.txt", "dangling.txt", "new.txt"})
    {
        fsys::File f;
        fsys::FileError err;
        EXPECT_FALSE(f.Open(dir / name, fsys::modeCreate | fsys::modeCreateNew | fsys::modeWrite, &err)) << name;
        EXPECT_EQ(err.nErrno, EEXIST) << name;
    }
    EXPECT_EQ(ReadFile(dir / "target.txt"), "keep");
    // The dangling link was not followed, so absent.txt was never created.
    EXPECT_FALSE(fsys::FileExists(dir / "absent.txt"));
}
