#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "files/ftp_file2.h"
#include "queue_app_fixture.h"
#include "support/py_ftp_server.h"

namespace
{
void SetMtime(const std::string& path, time_t t)
{
    utimbuf times{t, t};
    ASSERT_EQ(utime(path.c_str(), &times), 0);
}

time_t Mtime(const std::string& path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0 ? st.st_mtim.tv_sec : -1;
}

bool Exists(const std::string& path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0;
}
} // namespace

using CopyPassTest = QueueAppTest;

TEST_F(CopyPassTest, CopiesFromTheMappedShareWithTheSourceTime)
{
    const std::string content(600000, 'q');
    mkdir((m_strShare + "/clips").c_str(), 0755);
    testsupport::WriteFile(m_strShare + "/clips/a.mpg", content);
    SetMtime(m_strShare + "/clips/a.mpg", 1500000000);
    Queue(0, 1, 2, "Level=Copy;Filename=\\\\server\\share\\clips\\a.mpg;");
    EXPECT_TRUE(TakeSent().empty());
    ASSERT_TRUE(RunLaneUntilIdle(false));
    CQueue* e = Entry(0);
    EXPECT_EQ(e->m_eQueueStatus, QST_COPIED);
    EXPECT_EQ(e->m_strCopyFolder, "\\\\server\\share\\clips\\");
    EXPECT_TRUE(testsupport::ReadFile(m_strCache + "/a.mpg") == content) << "content differs";
    EXPECT_EQ(Mtime(m_strCache + "/a.mpg"), 1500000000);
    EXPECT_EQ(m_app->m_strLastCopiedFile, "a.mpg");
    EXPECT_FALSE(m_app->m_strLastCopiedTime.empty());
    EXPECT_TRUE(TakeSent().empty()); // a copy that succeeds sends nothing
    Queue(0, 1, 2, "Level=Copy;Filename=\\\\server\\share\\clips\\a.mpg;");
    EXPECT_EQ(TakeSent(), std::vector<std::string>{"R2 0 1 2 Operation Successfully completed."});
}

TEST_F(CopyPassTest, MissingSourceFallsBackToTheBackupThenToTheCache)
{
    m_app->m_bBackupPathEnable = true;
    m_app->m_strBackupFilePath = "E:\\";
    mkdir((m_strBackup + "/share").c_str(), 0755);
    mkdir((m_strBackup + "/share/clips").c_str(), 0755);
    testsupport::WriteFile(m_strBackup + "/share/clips/b.mpg", "from backup");
    Queue(0, 1, 1, "Level=Copy;Filename=\\\\server\\share\\clips\\b.mpg;");
    ASSERT_TRUE(RunLaneUntilIdle(false));
    EXPECT_EQ(Entry(0)->m_eQueueStatus, QST_COPIED);
    EXPECT_EQ(Entry(0)->m_strCopyFolder, "E:\\\\share\\clips\\");
    EXPECT_EQ(testsupport::ReadFile(m_strCache + "/b.mpg"), "from backup");

    // Backup off, a cached copy from before: it is used.
    m_app->m_bBackupPathEnable = false;
    testsupport::WriteFile(m_strCache + "/c.mpg", "cached");
    Queue(0, 2, 1, "Level=Copy;Filename=\\\\server\\share\\clips\\c.mpg;");
    ASSERT_TRUE(RunLaneUntilIdle(false));
    EXPECT_EQ(Entry(1)->m_eQueueStatus, QST_COPIED);
    EXPECT_EQ(Entry(1)->m_strCopyFolder, m_strCache + "/");
    EXPECT_TRUE(TakeSent().empty());

    // Nothing anywhere: error, one R0 line, the lane free; the re-sent line
    // answers "Operation Failed." and tries again, which fails with its own R0.
    Queue(0, 3, 1, "Level=Copy;Filename=\\\\server\\share\\clips\\d.mpg;");
    ASSERT_TRUE(RunLaneUntilIdle(false));
    EXPECT_EQ(Entry(2)->m_eQueueStatus, QST_ERROR);
    const std::vector<std::string> sent = TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].rfind("R0 0 3 1 ", 0), 0u) << sent[0];
    EXPECT_NE(sent[0].find("Source, Backup, and local cache file " + m_strCache + "/d.mpg missing. Aborting."),
              std::string::npos)
        << sent[0];
    Queue(0, 3, 1, "Level=Copy;Filename=\\\\server\\share\\clips\\d.mpg;");
    EXPECT_EQ(TakeSent(), std::vector<std::string>{"R0 0 3 1 Operation Failed."});
    ASSERT_TRUE(RunLaneUntilIdle(false));
    // The same line again, but for its time of day (the second may have turned).
    const auto withoutTime = [](const std::string& line) { return line.substr(0, 9) + line.substr(18); };
    const std::vector<std::string> again = TakeSent();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(withoutTime(again[0]), withoutTime(sent[0]));
    EXPECT_FALSE(Exists(m_strCache + "/d.mpg"));
}

TEST_F(CopyPassTest, ASourceThatIsAFolderIsNotCopied)
{
    mkdir((m_strShare + "/dir.mpg").c_str(), 0755);
    Queue(0, 1, 1, "Level=Copy;Filename=\\\\server\\share\\dir.mpg;");
    ASSERT_TRUE(RunLaneUntilIdle(false));
    EXPECT_EQ(Entry(0)->m_eQueueStatus, QST_ERROR);
    EXPECT_FALSE(Exists(m_strCache + "/dir.mpg"));
}

TEST_F(CopyPassTest, BackupFolderTable)
{
    m_app->m_strBackupFilePath = "E:\\backup\\";
    struct Case
    {
        const char* path;
        const char* folder;
    };
    const Case cases[] = {
        {"\\\\server\\share\\clips\\", "E:\\backup\\\\share\\clips\\"},
        {"\\\\server/share\\clips\\", "E:\\backup\\/share\\clips\\"}, // a slash before the backslash wins
        {"D:\\clips\\", "E:\\backup\\\\clips\\"},
        {"ab", "E:\\backup\\ab"}, // no separator at or after position 2: the whole path
        {"", "E:\\backup\\"},
        // the request's credentials stay with the request
        {"ftp://host:21/|editor|PW|/clips/", "E:\\backup\\//host:21/clips/"},
        {"ftp://editor:PW@host:21/clips/", "E:\\backup\\//host:21/clips/"},
        {"\\\\server\\share\\|editor|PW|\\clips\\", "E:\\backup\\\\share\\clips\\"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_app->BackupFolderFor(c.path), c.folder) << c.path;
}

TEST_F(CopyPassTest, ChoosingTable)
{
    // Lane 0 candidates: the smallest sequence wins, the later one among equals.
    Queue(0, 5, 1, "Level=Copy;Filename=\\\\server\\share\\a.mpg;");
    Queue(0, 5, 2, "Level=Copy;Filename=\\\\server\\share\\b.mpg;");
    Queue(0, 7, 3, "Level=Copy;Filename=\\\\server\\share\\c.mpg;");
    Queue(0, 1, 4, "Level=Copy;Filename=\\\\server\\share\\d.mpg;Background;"); // lane 1 only
    Queue(0, 1, 5, "Level=Queue;Filename=\\\\server\\share\\e.mpg;");           // not a copy level
    m_app->ProcessCopyQueue(&m_app->m_pCopyQueueEntry, false);
    EXPECT_EQ(m_app->m_pCopyQueueEntry, Entry(1));
    m_app->m_pCopyQueueEntry = nullptr;

    Entry(1)->m_eQueueStatus = QST_COPIED;
    m_app->ProcessCopyQueue(&m_app->m_pCopyQueueEntry, false);
    EXPECT_EQ(m_app->m_pCopyQueueEntry, Entry(0));
    m_app->m_pCopyQueueEntry = nullptr;

    m_app->ProcessCopyQueue(&m_app->m_pBackgroundCopyQueueEntry, true);
    EXPECT_EQ(m_app->m_pBackgroundCopyQueueEntry, Entry(3));
    m_app->m_pBackgroundCopyQueueEntry = nullptr;

    // A candidate not before a future time waits; once the time passes it is chosen.
    Entry(0)->m_NotBefore = m_app->m_TickTime + 60;
    m_app->ProcessCopyQueue(&m_app->m_pCopyQueueEntry, false);
    EXPECT_EQ(m_app->m_pCopyQueueEntry, Entry(2));
    m_app->m_pCopyQueueEntry = nullptr;
    m_app->m_TickTime += 61;
    m_app->ProcessCopyQueue(&m_app->m_pCopyQueueEntry, false);
    EXPECT_EQ(m_app->m_pCopyQueueEntry, Entry(0));
    m_app->m_pCopyQueueEntry = nullptr;

    // The same name in the buffer or play slot: copied without a copy.
    Queue(9, 1, 1, "Level=Copy;Filename=\\\\server\\share\\other\\B.MPG;");
    Queue(9, 1, 2, "Level=Copy;Filename=\\\\server\\share\\other\\c.mpg;");
    m_app->m_pBufferQueueEntry = Entry(1);
    m_app->m_pPlayQueueEntry = Entry(2);
    m_app->ProcessCopyQueue(&m_app->m_pCopyQueueEntry, false);
    EXPECT_EQ(Entry(5)->m_eQueueStatus, QST_COPIED);
    EXPECT_EQ(Entry(6)->m_eQueueStatus, QST_COPIED);
    EXPECT_EQ(m_app->m_pCopyQueueEntry, Entry(0));
    m_app->m_pCopyQueueEntry = m_app->m_pBufferQueueEntry = m_app->m_pPlayQueueEntry = nullptr;

    // With the local cache off every candidate is copied during the scan.
    m_app->m_bUseLocalCache = false;
    m_app->ProcessCopyQueue(&m_app->m_pCopyQueueEntry, false);
    EXPECT_EQ(m_app->m_pCopyQueueEntry, nullptr);
    EXPECT_EQ(Entry(0)->m_eQueueStatus, QST_COPIED);
    EXPECT_EQ(Entry(0)->m_strCopyFolder, "\\\\server\\share\\");
    EXPECT_EQ(Entry(2)->m_eQueueStatus, QST_COPIED);
}

TEST_F(CopyPassTest, ARecordingIsRemovedFromTheCacheOnlyAfterItWasCopiedOut)
{
    // Copy-out to a folder that does not exist: the recording stays in the cache.
    testsupport::WriteFile(m_strCache + "/rec.mpg", "recording");
    Queue(0, 1, 1, "Level=Queue;Filename=\\\\server\\share\\missing\\rec.mpg;");
    Entry(0)->m_eQueueLevelDesired = QL_RECORD_STOP;
    Entry(0)->m_eQueueStatus = QST_RECORD_STOPPED;
    ASSERT_TRUE(RunLaneUntilIdle(false));
    EXPECT_EQ(Entry(0)->m_eQueueStatus, QST_ERROR);
    EXPECT_EQ(testsupport::ReadFile(m_strCache + "/rec.mpg"), "recording");

    // Copy-out that succeeds: the file is at the requested place, the cache copy gone.
    Queue(0, 2, 1, "Level=Queue;Filename=\\\\server\\share\\rec.mpg;");
    Entry(1)->m_eQueueLevelDesired = QL_RECORD_STOP;
    Entry(1)->m_eQueueStatus = QST_RECORD_STOPPED;
    ASSERT_TRUE(RunLaneUntilIdle(false));
    EXPECT_EQ(Entry(1)->m_eQueueStatus, QST_RECORDED_DONE);
    EXPECT_EQ(testsupport::ReadFile(m_strShare + "/rec.mpg"), "recording");
    EXPECT_FALSE(Exists(m_strCache + "/rec.mpg"));
}

// A recording's copy out that fails, whichever way, ends its attempt in one
// R0 that says where the recording stays: the copy pass's own when nothing
// else answered it, else the worker's or a stop's R0 with where the recording
// stays added. The recording stays in the cache.
TEST_F(CopyPassTest, AFailedCopyOutIsAnsweredByOneR0ThatSaysWhereTheRecordingStays)
{
    testsupport::PyFtpServer server;
    ASSERT_TRUE(server.Running());
    CFTPFile2::SetFtpPauseMs(0);
    const std::string cacheFile = m_strCache + "/rec.mpg";
    const std::string share = "\\\\server\\share\\";
    const std::string passText = "Error. Can't copy the recording out to " + share + "rec.mpg. It stays";
    const auto runLane = [&](CQueue*) { ASSERT_TRUE(RunLaneUntilIdle(false, 60000)); };
    struct Case
    {
        const char* why;
        std::string folder; // the recording's requested folder
        bool cached;        // the cache holds the recording
        std::function<void(CQueue*)> drive;
        std::string r0; // the R0's text up to " in the local cache as <cache file>."
    };
    const Case cases[] = {
        {"its worker finds no cache copy", share, false, runLane, passText},
        {"its worker's destination folder is missing", share + "missing\\", true, runLane,
         "Error. Can't open dest filename " + share + "missing\\rec.mpg. The recording stays"},
        {"its worker's upload fails (no such folder on the server)", server.Url("missing/"), true, runLane,
         "Error. Can't close dest filename " + server.Url("missing/") + "rec.mpg. The recording stays"},
        {"StopAllOperations before its worker started", share, true, [&](CQueue*) { m_app->StopAllOperations(0); },
         passText},
        {"StopQueueEntry while its worker outlives the stop's wait", share, true,
         [&](CQueue* e)
         {
             // Held up in its look-up of the cache copy, moved away meanwhile.
             e->m_CopyJob.m_nRetryDelayMS = 2500;
             ASSERT_EQ(std::rename(cacheFile.c_str(), (cacheFile + ".away").c_str()), 0);
             m_app->ProcessCopyQueue(&m_app->m_pCopyQueueEntry, false);
             ASSERT_TRUE(e->m_CopyJob.IsBusy());
             m_app->StopQueueEntryCommand(e->m_nChannel, e->m_nSequence, e->m_n64RequestId,
                                          "Filename=" + share + "rec.mpg;");
             EXPECT_TRUE(e->m_CopyJob.IsBusy());
             ASSERT_EQ(std::rename((cacheFile + ".away").c_str(), cacheFile.c_str()), 0);
             ASSERT_TRUE(RunLaneUntilIdle(false));
         },
         "Aborted due to StopQueueEntry command. The recording stays"},
    };
    int32_t nSequence = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        if (c.cached)
            testsupport::WriteFile(cacheFile, "recording");
        else
            unlink(cacheFile.c_str());
        ASSERT_TRUE(Queue(0, ++nSequence, 1, "Level=Queue;Filename=" + c.folder + "rec.mpg;"));
        CQueue* e = m_app->m_QueueArray.back();
        e->m_eQueueLevelDesired = QL_RECORD_STOP;
        e->m_eQueueStatus = QST_RECORD_STOPPED;
        TakeSent();
        m_app->ProcessCopyQueue(&m_app->m_pCopyQueueEntry, false); // chosen
        ASSERT_EQ(m_app->m_pCopyQueueEntry, e);
        c.drive(e);
        ASSERT_EQ(m_app->m_pCopyQueueEntry, nullptr);
        EXPECT_EQ(e->m_eQueueStatus, QST_ERROR);
        std::vector<std::string> finals = TakeSent();
        finals.erase(std::remove_if(finals.begin(), finals.end(), [](const std::string& l)
                                    { return l.rfind("R0 ", 0) != 0 && l.rfind("R2 ", 0) != 0; }),
                     finals.end());
        EXPECT_EQ(finals, std::vector<std::string>{"R0 0 " + std::to_string(nSequence) + " 1 " + c.r0 +
                                                   " in the local cache as " + cacheFile + "."});
        if (c.cached)
        {
            EXPECT_EQ(testsupport::ReadFile(cacheFile), "recording");
        }
    }
}

TEST_F(CopyPassTest, AStopBeforeTheWorkerStartedEndsTheEntryWithoutCopying)
{
    testsupport::WriteFile(m_strShare + "/a.mpg", "data");
    Queue(0, 1, 1, "Level=Copy;Filename=\\\\server\\share\\a.mpg;");
    m_app->ProcessCopyQueue(&m_app->m_pCopyQueueEntry, false); // chosen, not started
    ASSERT_EQ(m_app->m_pCopyQueueEntry, Entry(0));
    // A Pause refused meanwhile answers the Pause, not the request.
    m_app->InterpretCommand("C 0 1 1 Pause Pause");
    const std::vector<std::string> refused = TakeSent(); // the R0, then its time-left line
    ASSERT_FALSE(refused.empty());
    EXPECT_EQ(refused[0].rfind("R0 0 1 1 ", 0), 0u) << refused[0];
    m_app->StopAllOperations(0);
    EXPECT_EQ(m_app->m_pCopyQueueEntry, nullptr);
    EXPECT_EQ(Entry(0)->m_eQueueStatus, QST_ERROR);
    EXPECT_FALSE(Entry(0)->m_CopyJob.IsBusy());
    EXPECT_FALSE(Exists(m_strCache + "/a.mpg"));
    // The stopped request's one final reply.
    EXPECT_EQ(TakeSent(), std::vector<std::string>{"R0 0 1 1 Aborted due to StopAllOperations."});

    // The line sent again answers the stopped attempt's "Operation Failed."
    // and copies normally: the old stop does not carry over.
    Queue(0, 1, 1, "Level=Copy;Filename=\\\\server\\share\\a.mpg;");
    EXPECT_EQ(TakeSent(), std::vector<std::string>{"R0 0 1 1 Operation Failed."});
    ASSERT_TRUE(RunLaneUntilIdle(false));
    EXPECT_EQ(Entry(0)->m_eQueueStatus, QST_COPIED);
    EXPECT_EQ(testsupport::ReadFile(m_strCache + "/a.mpg"), "data");
}

TEST_F(CopyPassTest, CopiesFromAnFtpServerIntoTheCache)
{
    testsupport::PyFtpServer server;
    ASSERT_TRUE(server.Running());
    CFTPFile2::SetFtpPauseMs(0);
    mkdir((server.Root() + "/clips").c_str(), 0755);
    std::string content(700001, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 13 + 7);
    testsupport::WriteFile(server.Root() + "/clips/f.mpg", content);
    SetMtime(server.Root() + "/clips/f.mpg", 1500000000);
    const std::string name = server.Url("clips/f.mpg");
    Queue(0, 1, 1, "Level=Copy;Filename=" + name + ";");
    EXPECT_EQ(Entry(0)->m_strFilename, "f.mpg");
    ASSERT_TRUE(RunLaneUntilIdle(false, 60000));
    EXPECT_EQ(Entry(0)->m_eQueueStatus, QST_COPIED);
    EXPECT_TRUE(testsupport::ReadFile(m_strCache + "/f.mpg") == content) << "content differs";
    EXPECT_TRUE(TakeSent().empty());

    // A file the server does not have: error, and nothing in the cache.
    Queue(0, 2, 1, "Level=Copy;Filename=" + server.Url("clips/none.mpg") + ";");
    ASSERT_TRUE(RunLaneUntilIdle(false, 60000));
    EXPECT_EQ(Entry(1)->m_eQueueStatus, QST_ERROR);
    EXPECT_FALSE(Exists(m_strCache + "/none.mpg"));
}
