// The real server over TCP: queueing clips at Copy level into the local cache
// from a mapped share, a backup folder and an FTP server; stops; the cache
// purge; a full cache disk; a server killed in the middle of a copy.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <utime.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>

#include "queue/copy_job.h"
#include "support/line_client.h"
#include "support/media_clips.h"
#include "support/py_ftp_server.h"
#include "support/server_process.h"
#include "support/small_mount.h"
#include "support/temp_dir.h"

using testsupport::ServerProcess;

// Every Queue line here carries an Expires time far ahead: a finished or failed
// entry would otherwise be swept at once, and a re-sent line would start anew.
namespace
{
bool Exists(const std::string& path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0;
}

time_t Mtime(const std::string& path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0 ? st.st_mtim.tv_sec : -1;
}

// A server with a mapped share, a backup folder and a cache, technical and
// day logs on, and a connected client.
class QueueCopyE2E : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_strShare = m_server.Path("share");
        m_strBackup = m_server.Path("backup");
        m_strCache = m_server.Path("cache");
        mkdir(m_strShare.c_str(), 0755);
        mkdir((m_strShare + "/clips").c_str(), 0755);
    }

    void StartServer(const std::string& extraIni = "")
    {
        m_server.WriteIni("[Cardovelline]\n"
                          "LocalFileCachePath=" + m_strCache + "\n"
                          "BackupFilePath=" + m_strBackup + "\n"
                          "BackupPathEnable=Yes\n"
                          "DelayAfterStopInMS=0\n"
                          "[Cache]\nUseLocalCache=Yes\n"
                          "[Log]\nEnable=Yes\nTechLogEnable=Yes\nPath=" + m_server.Path("Log") + "\n"
                          "[Path Mapping]\n\\\\server\\share=" + m_strShare + "\n" + extraIni);
        ASSERT_TRUE(m_server.Start());
        m_client = testsupport::ConnectWhenListening(m_server);
        ASSERT_TRUE(m_client->Connected()) << m_server.Stderr();
    }

    // Sends a line, then NOOP as a marker: the lines before the marker's
    // answer are the answers to the line.
    std::vector<std::string> Ask(const std::string& line)
    {
        EXPECT_TRUE(m_client->SendLine(line));
        EXPECT_TRUE(m_client->SendLine("C 55 55 55 NOOP"));
        std::vector<std::string> lines;
        for (;;)
        {
            const std::string reply = m_client->ReadLine(30000);
            if (reply.empty() || reply == "R2 55 55 55 Success. NOOP.")
                break;
            lines.push_back(reply);
        }
        return lines;
    }

    // Re-sends a Queue line until the answer "Operation ..." comes; returns
    // every line received on the way (a failure's own R0 among them), that
    // answer last.
    std::vector<std::string> AskUntilAnswered(const std::string& line, int timeoutMs = 60000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::vector<std::string> all;
        while (std::chrono::steady_clock::now() < deadline)
        {
            for (const std::string& reply : Ask(line))
            {
                all.push_back(reply);
                if (reply.find(" Operation ") != std::string::npos)
                    return all;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return all;
    }

    std::string AllLogs() const { return testsupport::ReadFilesIn(m_server.Path("Log")); }

    // The lines for one request ("2 1 1") up to its nFinals-th final reply
    // (R0 or R2), and any that come for it until a NOOP sent a moment later
    // is answered: one final too many would be among them.
    std::vector<std::string> RepliesUntilFinal(const std::string& numbers, int timeoutMs, size_t nFinals = 1)
    {
        std::vector<std::string> lines;
        const auto isFinal = [&](const std::string& l)
        { return l.rfind("R0 " + numbers + " ", 0) == 0 || l.rfind("R2 " + numbers + " ", 0) == 0; };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline &&
               static_cast<size_t>(std::count_if(lines.begin(), lines.end(), isFinal)) < nFinals)
        {
            const std::string line = m_client->ReadLine(1000);
            if (line.find(" " + numbers + " ") != std::string::npos)
                lines.push_back(line);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (const std::string& line : Ask("C 55 55 54 NOOP"))
            if (line.find(" " + numbers + " ") != std::string::npos)
                lines.push_back(line);
        return lines;
    }
    static std::vector<std::string> Finals(const std::vector<std::string>& lines)
    {
        std::vector<std::string> finals;
        for (const std::string& l : lines)
            if (l.rfind("R0 ", 0) == 0 || l.rfind("R2 ", 0) == 0)
                finals.push_back(l);
        return finals;
    }

    ServerProcess m_server;
    std::unique_ptr<testsupport::LineClient> m_client;
    std::string m_strShare, m_strBackup, m_strCache;
};
} // namespace

TEST_F(QueueCopyE2E, QueueAndCopyLevelsOverTcp)
{
    const std::string content(3 * 1000 * 1000, 'c');
    testsupport::WriteFile(m_strShare + "/clips/a.mpg", content);
    utimbuf times{1500000000, 1500000000};
    utime((m_strShare + "/clips/a.mpg").c_str(), &times);
    StartServer();

    EXPECT_EQ(Ask("C 0 1 2 Queue Level=Queue;Filename=\\\\server\\share\\clips\\q.mpg;"),
              std::vector<std::string>{"R2 0 1 2 Operation Successfully completed."});

    const std::string line = "C 0 6001 9 Queue Level=Copy;Filename=\\\\server\\share\\clips\\a.mpg;Expires=12/31/2037 23:59:59;";
    EXPECT_TRUE(Ask(line).empty()); // the first line has no answer
    EXPECT_EQ(AskUntilAnswered(line), std::vector<std::string>{"R2 0 6001 9 Operation Successfully completed."});
    EXPECT_TRUE(testsupport::ReadFile(m_strCache + "/a.mpg") == content) << "content differs";
    EXPECT_EQ(Mtime(m_strCache + "/a.mpg"), 1500000000);

    const std::string logs = AllLogs();
    EXPECT_NE(logs.find("CCardovellineApp::ProcessCopyQueue 11: pQueueEntry->m_eQueueStatus = QST_COPYING_ORIG"),
              std::string::npos);
    EXPECT_NE(logs.find("CCardovellineApp::ProcessCopyQueue 14: pQueueEntry->m_eQueueStatus = QST_COPIED"),
              std::string::npos);
    EXPECT_NE(logs.find("Creating Queue entry. Filename = a.mpg"), std::string::npos);
    EXPECT_NE(logs.find("Queuing operation. Filename = a.mpg, LengthInMS = "), std::string::npos);

    // Bad input: a name that would leave the cache, a missing Filename.
    EXPECT_EQ(Ask("C 0 7 7 Queue Level=Copy;Filename=\\\\server\\share\\..;Expires=12/31/2037 23:59:59;"),
              std::vector<std::string>{"R0 0 7 7 Invalid command."});
    EXPECT_EQ(Ask("C 0 8 8 Queue Level=Copy;"), std::vector<std::string>{"R0 0 8 8 Invalid command."});
    EXPECT_EQ(m_server.Stop(), 0);
}

TEST_F(QueueCopyE2E, MissingSourcesBackupCacheAndFailure)
{
    mkdir(m_strBackup.c_str(), 0755);
    mkdir((m_strBackup + "/share").c_str(), 0755);
    mkdir((m_strBackup + "/share/clips").c_str(), 0755);
    testsupport::WriteFile(m_strBackup + "/share/clips/b.mpg", "backup copy");
    StartServer();
    EXPECT_EQ(AskUntilAnswered("C 1 1 1 Queue Level=Copy;Filename=\\\\server\\share\\clips\\b.mpg;Expires=12/31/2037 23:59:59;"),
              std::vector<std::string>{"R2 1 1 1 Operation Successfully completed."});
    EXPECT_EQ(testsupport::ReadFile(m_strCache + "/b.mpg"), "backup copy");

    // Gone everywhere but the cache: the cached copy is used.
    unlink((m_strBackup + "/share/clips/b.mpg").c_str());
    EXPECT_EQ(AskUntilAnswered("C 1 2 1 Queue Level=Copy;Filename=\\\\server\\share\\clips\\b.mpg;Expires=12/31/2037 23:59:59;"),
              std::vector<std::string>{"R2 1 2 1 Operation Successfully completed."});

    // Nowhere at all: an R0 naming the missing file, then "Operation Failed." on the re-send.
    const std::vector<std::string> answer =
        AskUntilAnswered("C 1 3 1 Queue Level=Copy;Filename=\\\\server\\share\\clips\\none.mpg;Expires=12/31/2037 23:59:59;");
    ASSERT_EQ(answer.size(), 2u) << ::testing::PrintToString(answer);
    EXPECT_EQ(answer[0].rfind("R0 1 3 1 ", 0), 0u) << answer[0];
    EXPECT_NE(answer[0].find("Source, Backup, and local cache file " + m_strCache + "/none.mpg missing. Aborting."),
              std::string::npos)
        << answer[0];
    EXPECT_EQ(answer[1], "R0 1 3 1 Operation Failed.");
    EXPECT_FALSE(Exists(m_strCache + "/none.mpg"));
    EXPECT_EQ(m_server.Stop(), 0);
}

// A copy of a clip that is nowhere gets its R0 with the cause when it fails.
// Each re-sent line answers "Operation Failed." and tries again, the new
// attempt failing with its own R0; once the clip is in place, the attempt the
// next line starts copies it, and the line after that answers R2.
TEST_F(QueueCopyE2E, AReSentLineAnswersOperationFailedAndTriesAgainUntilTheClipComes)
{
    StartServer();
    const std::string line =
        "C 1 4 1 Queue Level=Copy;Filename=\\\\server\\share\\clips\\late.mpg;Expires=12/31/2037 23:59:59;";
    const std::string cause = "Source, Backup, and local cache file " + m_strCache + "/late.mpg missing. Aborting.";
    const auto nextR0 = [&] { return m_client->ReadLineStartingWith("R0 1 4 1 ", 30000); };

    ASSERT_TRUE(m_client->SendLine(line));
    std::string reply = nextR0();
    EXPECT_NE(reply.find(cause), std::string::npos) << reply;

    ASSERT_TRUE(m_client->SendLine(line));
    EXPECT_EQ(nextR0(), "R0 1 4 1 Operation Failed.");
    reply = nextR0();
    EXPECT_NE(reply.find(cause), std::string::npos) << reply;

    testsupport::WriteFile(m_strShare + "/clips/late.mpg", "arrived late");
    ASSERT_TRUE(m_client->SendLine(line));
    EXPECT_EQ(nextR0(), "R0 1 4 1 Operation Failed.");
    // The attempt that line started copies the clip; no R0 comes on the way.
    EXPECT_EQ(AskUntilAnswered(line), std::vector<std::string>{"R2 1 4 1 Operation Successfully completed."});
    EXPECT_EQ(testsupport::ReadFile(m_strCache + "/late.mpg"), "arrived late");
    EXPECT_EQ(m_server.Stop(), 0);
}

TEST_F(QueueCopyE2E, FtpSourceWithoutThePasswordInAnyLog)
{
    testsupport::PyFtpServer ftp;
    ASSERT_TRUE(ftp.Running());
    testsupport::WriteFile(ftp.Root() + "/f.mpg", std::string(500000, 'f'));
    StartServer();
    const std::string line = "C 2 1 1 Queue Level=Copy;Filename=" + ftp.Url("f.mpg") + ";Expires=12/31/2037 23:59:59;";
    EXPECT_EQ(AskUntilAnswered(line), std::vector<std::string>{"R2 2 1 1 Operation Successfully completed."});
    EXPECT_TRUE(testsupport::ReadFile(m_strCache + "/f.mpg") == std::string(500000, 'f')) << "content differs";
    m_server.Stop();
    const std::string logs = AllLogs();
    EXPECT_NE(logs.find("f.mpg"), std::string::npos);
    EXPECT_EQ(logs.find(ftp.Password()), std::string::npos);
}

// A source named with URL user info, the backup folder on an FTP server: the
// copy is tried at the source, then in the backup folder with the request's
// name appended, without its user info (both fail: the source's server takes
// no such user, the backup folder lacks the clip). The password reaches no
// file the server writes: day log, technical log, standard output and error,
// cache.
TEST_F(QueueCopyE2E, UrlPasswordOfAnFtpSourceIsInNoFileWithTheBackupFolderOn)
{
    testsupport::PyFtpServer ftp;
    ASSERT_TRUE(ftp.Running());
    mkdir((ftp.Root() + "/backup").c_str(), 0755);
    m_strBackup = ftp.Url("backup");
    StartServer();
    const std::string secret = "Sekr3tUrlPw";
    const std::string host = "127.0.0.1:" + std::to_string(ftp.Port());
    const std::string line = "C 2 1 1 Queue Level=Copy;Filename=ftp://editor:" + secret + "@" + host +
                             "/clips/f.mpg;Expires=12/31/2037 23:59:59;";
    const std::vector<std::string> answer = AskUntilAnswered(line);
    ASSERT_FALSE(answer.empty());
    EXPECT_EQ(answer.back().rfind("R0 2 1 1 ", 0), 0u) << ::testing::PrintToString(answer);
    EXPECT_EQ(m_server.Stop(), 0) << m_server.Stderr();

    // The backup attempt was made and noted, its name masked and without the
    // request's user.
    const std::string logs = AllLogs();
    const std::string backupNote = "Copy worker: FTP failure for ftp://" + host + "/|" + ftp.User() + "|****|/backup";
    const size_t note = logs.find(backupNote);
    ASSERT_NE(note, std::string::npos) << logs;
    const std::string noteLine = logs.substr(note, logs.find('\n', note) - note);
    EXPECT_NE(noteLine.find("//" + host + "/clips/f.mpg: 550"), std::string::npos) << logs;
    EXPECT_EQ(noteLine.find("editor"), std::string::npos) << noteLine;
    // The settings file holds the backup folder's own password, nothing else
    // holds either.
    EXPECT_EQ(testsupport::FilesHolding(m_server.Folder(), secret), std::vector<std::string>{}) << logs;
    EXPECT_EQ(testsupport::FilesHolding(m_server.Folder(), ftp.Password()), std::vector<std::string>{"Cardovelline.ini"})
        << logs;
}

// The source and the backup folder on one FTP server under two users, the
// clip missing at the source: it is copied from the backup folder, laid out
// as the request's path without its credentials, in a session that logs on
// as the backup folder's user and is sent nothing of the source's
// credentials, in either form a name carries them. Only the source's own
// session logs on with the source's password.
TEST_F(QueueCopyE2E, ABackupCopyOnFtpIsSentNoneOfTheSourcesCredentials)
{
    const std::string sourcePassword = "Src5ecretPw";
    testsupport::PyFtpServer ftp({.moreUsers = {{"editor", sourcePassword}}, .logCommands = true});
    ASSERT_TRUE(ftp.Running());
    const std::string host = "127.0.0.1:" + std::to_string(ftp.Port());
    mkdir((ftp.Root() + "/editor/clips").c_str(), 0755); // the source's folder, without the clips
    const std::string backupClips = ftp.Root() + "/backup/" + host + "/clips";
    std::filesystem::create_directories(backupClips);
    m_strBackup = ftp.Url("backup");
    StartServer();

    struct Case
    {
        const char* form;
        std::string folder;
        std::string file;
    };
    const Case cases[] = {
        {"|ID|PASSWORD| group", "ftp://" + host + "/|editor|" + sourcePassword + "|/clips/", "g.mpg"},
        {"URL user info", "ftp://editor:" + sourcePassword + "@" + host + "/clips/", "u.mpg"},
    };
    int sequence = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.form);
        const std::string content(300000, c.file[0]);
        testsupport::WriteFile(backupClips + "/" + c.file, content);
        const std::string numbers = "2 " + std::to_string(++sequence) + " 1";
        const std::string line =
            "C " + numbers + " Queue Level=Copy;Filename=" + c.folder + c.file + ";Expires=12/31/2037 23:59:59;";
        EXPECT_EQ(AskUntilAnswered(line), std::vector<std::string>{"R2 " + numbers + " Operation Successfully completed."});
        EXPECT_TRUE(testsupport::ReadFile(m_strCache + "/" + c.file) == content) << "content differs";
    }
    EXPECT_EQ(m_server.Stop(), 0) << m_server.Stderr();

    const std::vector<testsupport::ReceivedCommand> commands = ftp.ReceivedCommands();
    std::map<std::string, std::string> userOf; // session -> the user it logged on as
    for (const testsupport::ReceivedCommand& c : commands)
        if (c.line.rfind("USER ", 0) == 0)
            userOf[c.session] = c.line.substr(5);
    int backupRetrievals = 0;
    for (const testsupport::ReceivedCommand& c : commands)
    {
        if (userOf[c.session] == ftp.User())
        {
            backupRetrievals += c.line.rfind("RETR ", 0) == 0;
            EXPECT_EQ(c.line.find(sourcePassword), std::string::npos) << "backup session: " << c.line;
            EXPECT_EQ(c.line.find("editor"), std::string::npos) << "backup session: " << c.line;
        }
        else if (c.line.find(sourcePassword) != std::string::npos)
        {
            EXPECT_EQ(userOf[c.session], "editor") << c.line;
            EXPECT_EQ(c.line, "PASS " + sourcePassword) << "source session: only its log-on holds the password";
        }
    }
    EXPECT_EQ(backupRetrievals, 2) << "each clip retrieved once from the backup folder";
    EXPECT_TRUE(std::any_of(userOf.begin(), userOf.end(), [](const auto& u) { return u.second == "editor"; }))
        << "the group form's source was looked for under its own user";
}

TEST_F(QueueCopyE2E, StopAllOperationsGuardAndStopQueueEntryDuringACopy)
{
    testsupport::WriteFile(m_strShare + "/clips/big.mpg", std::string(200 * 1000 * 1000, 'b'));
    StartServer();
    const std::string line = "C 999 6001 9999 Queue Level=Copy;Filename=\\\\server\\share\\clips\\big.mpg;Expires=12/31/2037 23:59:59;";
    EXPECT_TRUE(Ask(line).empty());
    ASSERT_TRUE(m_server.WaitFor([&] { return Exists(CopyTempNameFor(m_strCache + "/big.mpg", m_server.Pid())); }));
    EXPECT_FALSE(Exists(m_strCache + "/big.mpg"));
    // StopQueueEntry of a copy ends the request with one R0; the copy is gone.
    const std::string stop = "C 999 6001 9999 StopQueueEntry Filename=\\\\server\\share\\clips\\big.mpg;";
    const std::vector<std::string> aborted{"R0 999 6001 9999 Aborted due to StopQueueEntry command."};
    EXPECT_EQ(Ask(stop), aborted);
    EXPECT_FALSE(Exists(m_strCache + "/big.mpg"));
    EXPECT_FALSE(Exists(CopyTempNameFor(m_strCache + "/big.mpg", m_server.Pid())));
    // The line sent again answers the stopped attempt's "Operation Failed."
    // and starts a new one; stopping that one answers for it alone.
    EXPECT_EQ(Ask(line), std::vector<std::string>{"R0 999 6001 9999 Operation Failed."});
    ASSERT_TRUE(m_server.WaitFor([&] { return Exists(CopyTempNameFor(m_strCache + "/big.mpg", m_server.Pid())); }));
    EXPECT_EQ(Ask(stop), aborted);

    // The one-second guard, also for channel 999.
    EXPECT_EQ(Ask("C 999 1 1 StopAllOperations"),
              std::vector<std::string>{"R2 999 1 1 Success. Stopped Current Play."});
    EXPECT_EQ(Ask("C 999 2 2 StopAllOperations"),
              std::vector<std::string>{
                  "R2 999 2 2 Success. StopAllOperations command being ignored because it came within 1 second."});
    EXPECT_EQ(Ask("C 1 3 3 StopAllOperations"), std::vector<std::string>{"R2 1 3 3 Success. Stopped Current Play."});
    EXPECT_EQ(m_server.Stop(), 0);
}

TEST_F(QueueCopyE2E, AFullCacheDiskIsAnR0AndNoCachedFile)
{
    testsupport::SmallMount cache(m_strCache, "size=1m");
    if (!cache.Mounted())
        GTEST_SKIP() << "cannot mount a small tmpfs here";
    testsupport::WriteFile(m_strShare + "/clips/full.mpg", std::string(3 * 1000 * 1000, 'x'));
    StartServer();
    const std::string line = "C 0 1 1 Queue Level=Copy;Filename=\\\\server\\share\\clips\\full.mpg;Expires=12/31/2037 23:59:59;";
    const std::vector<std::string> answer = AskUntilAnswered(line);
    EXPECT_EQ(answer, (std::vector<std::string>{"R0 0 1 1 Error. Can't write dest filename " + m_strCache + "/full.mpg",
                                                "R0 0 1 1 Operation Failed."}));
    // The line that got "Operation Failed." also put the entry back in the queue,
    // so a second copy starts at the next tick: wait until it has started and
    // every copy has ended in its error; then nothing may be left in the cache.
    const auto count = [&](const std::string& text) {
        const std::string logs = AllLogs();
        size_t n = 0;
        for (size_t pos = logs.find(text); pos != std::string::npos; pos = logs.find(text, pos + 1))
            ++n;
        return n;
    };
    EXPECT_TRUE(m_server.WaitFor([&] {
        const size_t started = count("m_eQueueStatus = QST_COPYING_ORIG");
        return started >= 2 && count("m_eQueueStatus = QST_ERROR") == started;
    }, 60000)) << AllLogs();
    EXPECT_FALSE(Exists(m_strCache + "/full.mpg"));
    EXPECT_FALSE(Exists(CopyTempNameFor(m_strCache + "/full.mpg", m_server.Pid())));
    m_server.Stop();
}

TEST_F(QueueCopyE2E, AServerKilledMidCopyLeavesNothingTakenAsCached)
{
    testsupport::WriteFile(m_strShare + "/clips/big.mpg", std::string(200 * 1000 * 1000, 'k'));
    StartServer();
    const std::string line = "C 0 1 1 Queue Level=Copy;Filename=\\\\server\\share\\clips\\big.mpg;Expires=12/31/2037 23:59:59;";
    EXPECT_TRUE(Ask(line).empty());
    ASSERT_TRUE(m_server.WaitFor([&] { return Exists(CopyTempNameFor(m_strCache + "/big.mpg", m_server.Pid())); }));
    kill(m_server.Pid(), SIGKILL);
    m_server.Stop();
    EXPECT_FALSE(Exists(m_strCache + "/big.mpg"));

    // Started again with the source gone: the partial copy is not taken as the clip.
    unlink((m_strShare + "/clips/big.mpg").c_str());
    StartServer();
    const std::vector<std::string> answer = AskUntilAnswered(line);
    ASSERT_EQ(answer.size(), 2u) << ::testing::PrintToString(answer);
    EXPECT_NE(answer[0].find("Source, Backup, and local cache file"), std::string::npos);
    EXPECT_EQ(answer[1], "R0 0 1 1 Operation Failed.");
    EXPECT_EQ(m_server.Stop(), 0);
}

// A hang-up (a closed terminal, a service manager) or SIGQUIT in the middle of
// a copy ends the server in order, as SIGTERM does: exit code 0, the copy
// stopped and its temporary gone.
TEST_F(QueueCopyE2E, HangUpAndQuitDuringACopyEndInOrder)
{
    testsupport::WriteFile(m_strShare + "/clips/big.mpg", std::string(200 * 1000 * 1000, 'h'));
    const std::string line = "C 0 1 1 Queue Level=Copy;Filename=\\\\server\\share\\clips\\big.mpg;Expires=12/31/2037 23:59:59;";
    for (int sig : {SIGHUP, SIGQUIT})
    {
        StartServer();
        EXPECT_TRUE(Ask(line).empty());
        const std::string temp = CopyTempNameFor(m_strCache + "/big.mpg", m_server.Pid());
        ASSERT_TRUE(m_server.WaitFor([&] { return Exists(temp); })) << sig;
        kill(m_server.Pid(), sig);
        ASSERT_TRUE(m_server.WaitFor([&] { return !m_server.IsRunning(); })) << sig;
        EXPECT_EQ(m_server.Stop(), 0) << sig << m_server.Stderr();
        EXPECT_FALSE(Exists(temp)) << sig;
        // Stopped, or whole had it ended just before the signal.
        struct stat st{};
        if (stat((m_strCache + "/big.mpg").c_str(), &st) == 0)
        {
            EXPECT_EQ(st.st_size, 200 * 1000 * 1000) << sig;
        }
    }
}

TEST_F(QueueCopyE2E, PurgeCacheDeletesOnlyOldFiles)
{
    mkdir(m_strCache.c_str(), 0755);
    testsupport::WriteFile(m_strCache + "/old.mpg", "o");
    testsupport::WriteFile(m_strCache + "/new.mpg", "n");
    const time_t old = time(nullptr) - 27 * 3600;
    utimbuf times{old, old};
    utime((m_strCache + "/old.mpg").c_str(), &times);
    StartServer();
    EXPECT_EQ(Ask("C 0 1 1 PurgeCache"), std::vector<std::string>{"R2 0 1 1 Success. Cache has been purged."});
    EXPECT_FALSE(Exists(m_strCache + "/old.mpg"));
    EXPECT_TRUE(Exists(m_strCache + "/new.mpg"));
    EXPECT_EQ(m_server.Stop(), 0);
}

// Every attempt ends in exactly one final reply, none of them false: a clip
// of zero bytes on an FTP server (its copy fails, the R0 says why), a copy
// that StopAllOperations aborts (its R0 comes with the stop). The same lines
// sent again answer "Operation Failed." for the attempt before and re-arm
// the entry, whose new attempt is answered once more.
TEST_F(QueueCopyE2E, EmptyFtpClipAndACopyStoppedByStopAllEndInOneFinalReplyPerAttempt)
{
    testsupport::PyFtpServer ftp;
    ASSERT_TRUE(ftp.Running());
    testsupport::WriteFile(ftp.Root() + "/empty.mpg", "");
    // Large enough (about 90 MB) that its copy is still under way when the stop comes.
    ASSERT_TRUE(testsupport::MakeMjpegAvi(m_strShare + "/clips/big.avi", 150, 1920, 1080, "snow"));
    StartServer();

    const std::string empty = "C 2 1 1 Queue Level=Play;Filename=" + ftp.Url("empty.mpg") + ";Expires=12/31/2037 23:59:59;";
    for (int sending = 1; sending <= 2; ++sending)
    {
        SCOPED_TRACE(sending);
        ASSERT_TRUE(m_client->SendLine(empty));
        const size_t nFinals = sending == 1 ? 1 : 2;
        const std::vector<std::string> lines = RepliesUntilFinal("2 1 1", 60000, nFinals);
        std::vector<std::string> finals = Finals(lines);
        ASSERT_EQ(finals.size(), nFinals) << ::testing::PrintToString(lines);
        if (sending == 2)
        {
            EXPECT_EQ(finals[0], "R0 2 1 1 Operation Failed.");
            finals.erase(finals.begin());
        }
        EXPECT_EQ(finals[0].rfind("R0 2 1 1 Error. Can't copy srce filename ftp:", 0), 0u) << finals[0];
        EXPECT_NE(finals[0].find("The file is empty."), std::string::npos) << finals[0];
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.rfind("R1 2 1 1 Error. Can't open srce filename ftp:", 0) == 0; }),
                  1);
    }
    EXPECT_NE(AllLogs().find("empty.mpg is empty; it is not copied."), std::string::npos);

    const std::string big = "C 3 1 1 Queue Level=Play;Filename=\\\\server\\share\\clips\\big.avi;Expires=12/31/2037 23:59:59;";
    ASSERT_TRUE(m_client->SendLine(big));
    ASSERT_TRUE(m_server.WaitFor([&] { return Exists(CopyTempNameFor(m_strCache + "/big.avi", m_server.Pid())); }));
    ASSERT_TRUE(m_client->SendLine("C 3 9 9 StopAllOperations"));
    std::vector<std::string> lines = RepliesUntilFinal("3 1 1", 30000);
    EXPECT_EQ(Finals(lines), std::vector<std::string>{"R0 3 1 1 Aborted due to StopAllOperations."})
        << ::testing::PrintToString(lines);
    EXPECT_FALSE(Exists(m_strCache + "/big.avi"));
    // Sent again: "Operation Failed." for the stopped attempt, then copied,
    // buffered and played, with the one R2 of the play.
    ASSERT_TRUE(m_client->SendLine(big));
    lines = RepliesUntilFinal("3 1 1", 120000, 2);
    EXPECT_EQ(Finals(lines), (std::vector<std::string>{"R0 3 1 1 Operation Failed.",
                                                       "R2 3 1 1 Play Successfully Completed big.avi"}))
        << ::testing::PrintToString(lines);
    EXPECT_TRUE(Exists(m_strCache + "/big.avi"));
    EXPECT_EQ(m_server.Stop(), 0);
}


// An empty file on the share copies like any other; playing it is refused
// with the reply a missing one gets, and the technical log says
// the file is there but empty.
TEST_F(QueueCopyE2E, AnEmptyShareClipIsAnsweredOnceAndLoggedAsEmpty)
{
    testsupport::WriteFile(m_strShare + "/clips/empty.mpg", "");
    StartServer();
    ASSERT_TRUE(m_client->SendLine("C 4 1 1 Queue Level=Play;Filename=\\\\server\\share\\clips\\empty.mpg;Expires=12/31/2037 23:59:59;"));
    const std::vector<std::string> finals = Finals(RepliesUntilFinal("4 1 1", 60000));
    ASSERT_EQ(finals.size(), 1u);
    EXPECT_NE(finals[0].find("Buffer file " + m_strCache + "/empty.mpg missing. Aborting."), std::string::npos)
        << finals[0];
    EXPECT_NE(AllLogs().find("Buffer file " + m_strCache + "/empty.mpg is empty."), std::string::npos);
    EXPECT_EQ(m_server.Stop(), 0);
}

// The backup folder on an FTP server, named in the settings file with a
// password that holds a ';' (text there, not a separator). The source is
// missing, so the backup folder is tried, with the request's name (and its
// own credentials) appended, and that name logged, masked: no file but the
// settings file holds either part of the folder's password, and none holds
// the source's.
TEST_F(QueueCopyE2E, BackupFolderPasswordHoldingASemicolonIsInNoFileButTheSettings)
{
    testsupport::PyFtpServer ftp;
    ASSERT_TRUE(ftp.Running());
    mkdir((ftp.Root() + "/backup").c_str(), 0755);
    const std::string head = "Bk7PwHead", tail = "Bk7PwTail";
    m_strBackup = "ftp://127.0.0.1:" + std::to_string(ftp.Port()) + "/|" + ftp.User() + "|" + head + ";" +
                  tail + "|/backup";
    StartServer();
    const std::string line =
        "C 2 1 1 Queue Level=Copy;Filename=" + ftp.Url("clips/missing.mpg") + ";Expires=12/31/2037 23:59:59;";
    const std::vector<std::string> answer = AskUntilAnswered(line);
    ASSERT_FALSE(answer.empty());
    EXPECT_EQ(answer.back().rfind("R0 2 1 1 ", 0), 0u) << ::testing::PrintToString(answer);
    EXPECT_EQ(m_server.Stop(), 0) << m_server.Stderr();

    const std::string logs = AllLogs();
    EXPECT_NE(logs.find("/|" + ftp.User() + "|****|/backup"), std::string::npos) << logs;
    for (const std::string& part : {head, tail})
        EXPECT_EQ(testsupport::FilesHolding(m_server.Folder(), part),
                  std::vector<std::string>{"Cardovelline.ini"})
            << part << " in the logs:\n"
            << logs;
    EXPECT_EQ(testsupport::FilesHolding(m_server.Folder(), ftp.Password()), std::vector<std::string>{})
        << logs;
}
