#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include "queue/copy_job.h"
#include "queue_app_fixture.h"
#include "support/manual_clock.h"

namespace
{
bool Exists(const std::string& path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0;
}

void SetTimes(const std::string& path, time_t atime, time_t mtime)
{
    utimbuf times{atime, mtime};
    ASSERT_EQ(utime(path.c_str(), &times), 0);
}
} // namespace

using CachePurgeTest = QueueAppTest;

TEST_F(CachePurgeTest, DeletesOnlyFilesUnusedForLongerThanTheMaximumAge)
{
    const time_t now = 1700000000;
    testsupport::ManualClock clock(1000, now);
    m_app->m_nMaxCacheAgeInHours = 26;
    struct Case
    {
        const char* name;
        int atimeHoursAgo;
        int mtimeHoursAgo;
        bool stays;
    };
    const Case cases[] = {
        {"fresh.mpg", 25, 25, true},
        {"old.mpg", 27, 27, false},
        {"played-lately.mpg", 1, 500, true}, // copied long ago, read an hour ago
        {"no-dot", 30, 30, false},
        {"held-by-play.mpg", 40, 40, true}, // a slot works on it
        {"HELD-BY-COPY.MPG", 40, 40, true},
    };
    for (const Case& c : cases)
    {
        testsupport::WriteFile(m_strCache + "/" + c.name, "x");
        SetTimes(m_strCache + "/" + c.name, now - c.atimeHoursAgo * 3600, now - c.mtimeHoursAgo * 3600);
    }
    mkdir((m_strCache + "/old-folder").c_str(), 0755);
    testsupport::WriteFile(m_strCache + "/old-folder/inner.mpg", "x");
    SetTimes(m_strCache + "/old-folder/inner.mpg", now - 100 * 3600, now - 100 * 3600);
    SetTimes(m_strCache + "/old-folder", now - 100 * 3600, now - 100 * 3600);
    // An old file outside the cache folder is never looked at.
    testsupport::WriteFile(m_strShare + "/outside.mpg", "x");
    SetTimes(m_strShare + "/outside.mpg", now - 100 * 3600, now - 100 * 3600);

    Queue(0, 1, 1, "Level=Play;Filename=X:\\held-by-play.mpg;");
    Queue(0, 2, 1, "Level=Copy;Filename=\\\\server\\share\\held-by-copy.mpg;");
    m_app->m_pPlayQueueEntry = Entry(0);
    m_app->m_pCopyQueueEntry = Entry(1);
    m_app->PurgeLocalFileCache();
    m_app->m_pPlayQueueEntry = m_app->m_pCopyQueueEntry = nullptr;

    for (const Case& c : cases)
        EXPECT_EQ(Exists(m_strCache + "/" + c.name), c.stays) << c.name;
    EXPECT_TRUE(Exists(m_strCache + "/old-folder/inner.mpg"));
    EXPECT_TRUE(Exists(m_strShare + "/outside.mpg"));

    // A shorter age takes the fresher file too: hours above a day count as days and hours.
    m_app->m_nMaxCacheAgeInHours = 24;
    m_app->PurgeLocalFileCache();
    EXPECT_FALSE(Exists(m_strCache + "/fresh.mpg"));
    EXPECT_TRUE(Exists(m_strCache + "/played-lately.mpg"));
}

TEST_F(CachePurgeTest, AMissingCacheFolderIsNothingToDo)
{
    m_app->m_strLocalFileCachePath = m_strCache + "/absent/";
    m_app->PurgeLocalFileCache();
    EXPECT_FALSE(Exists(m_strCache + "/absent"));
}

// The temporary a running copy writes is never purged; one that no copy
// writes (a killed copy left it) goes at the purge and at start-up, however
// fresh it is. Other files that merely look alike stay.
TEST_F(CachePurgeTest, CopyTemporariesGoUnlessARunningCopyWritesThem)
{
    m_app->m_nMaxCacheAgeInHours = 26;
    const std::string running = CopyTempNameFor(m_strCache + "/running.mpg");
    const std::string stale = CopyTempNameFor(m_strCache + "/stale.mpg");
    const std::string lookalike = m_strCache + "/~copying.clip.mpg.part";
    for (const std::string& name : {running, stale, lookalike})
        testsupport::WriteFile(name, "x");
    Queue(0, 1, 1, "Level=Queue;Filename=\\\\server\\share\\running.mpg;");
    CCopyJob& job = Entry(0)->m_CopyJob;
    job.m_strTempName = running;
    job.m_bBusy = true; // as a worker that runs

    m_app->PurgeLocalFileCache();
    EXPECT_TRUE(Exists(running));
    EXPECT_FALSE(Exists(stale));
    EXPECT_TRUE(Exists(lookalike));

    testsupport::WriteFile(stale, "x");
    m_app->RemoveStaleCopyTemporaries();
    EXPECT_TRUE(Exists(running));
    EXPECT_FALSE(Exists(stale));
    job.m_bBusy = false;
    m_app->RemoveStaleCopyTemporaries();
    EXPECT_FALSE(Exists(running));
    EXPECT_TRUE(Exists(lookalike));
}

// Client names lead only into the mapped folders, the backup folder and the
// cache, and to regular files; everything else is refused (and logged).
TEST_F(CachePurgeTest, ClientNamesStayInsideTheStationsFolders)
{
    m_app->m_strBackupFilePath = m_strBackup + "/";
    mkfifo((m_strShare + "/fifo.mpg").c_str(), 0600);
    symlink("/etc/hostname", (m_strShare + "/escape.mpg").c_str());
    symlink("a.mpg", (m_strShare + "/inside-link.mpg").c_str());
    // An absolute link is refused even where it names another station folder:
    // names are resolved beneath the folder they are written under.
    symlink((m_strDrive + "/inside.mpg").c_str(), (m_strShare + "/drive-link.mpg").c_str());
    struct Case
    {
        std::string name;
        bool allowed;
    };
    const Case cases[] = {
        {"\\\\server\\share\\a.mpg", true},
        {"\\\\server\\share\\sub\\..\\a.mpg", true},
        {"X:\\clips\\a.mpg", true},
        {m_strCache + "/a.mpg", true},
        {m_strBackup + "/share/a.mpg", true},
        {m_strShare + "/inside-link.mpg", true},
        {"Q:\\unmapped.mpg", true},                // leads nowhere: missing as it is
        {"ftp:\\\\host\\dir\\a.mpg", true},        // the FTP server's business
        {"\\\\server\\share\\..\\..\\etc\\hostname", false},
        {"X:\\..\\..\\..\\etc\\passwd", false},
        {"/etc/os-release", false},
        {"/proc/self/environ", false},
        {"/dev/ptmx", false},
        {"Cardovelline.ini", false},
        {"\\\\server\\share\\escape.mpg", false},  // a link that leads out
        {m_strShare + "/drive-link.mpg", false},
        {"\\\\server\\share\\fifo.mpg", false},    // inside, but no regular file
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_app->IsClientFileAllowed(c.name), c.allowed) << c.name;
}
