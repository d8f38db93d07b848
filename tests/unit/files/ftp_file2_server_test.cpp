// CFTPFile2, the FTP client and the listing slots against a real FTP server.
#include "files/ftp_client2.h"
#include "files/ftp_file2.h"
#include "files/ftp_list_slots.h"
#include "files/ftp_session_pool.h"
#include "platform/fs/file_ops.h"
#include "support/py_ftp_server.h"
#include "support/binary_pattern.h"
#include "support/temp_dir.h"

#include <chrono>
#include <memory>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using testsupport::PyFtpServer;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace
{
class FtpServerTest : public ::testing::Test
{
protected:
    // One server serves the whole suite, so its start-up cost is paid once.
    static void SetUpTestSuite() { s_server = new PyFtpServer(); }
    static void TearDownTestSuite()
    {
        // Pooled sessions are released before the server is deleted, so no pooled client outlives
        // it.
        ReleaseAllSessions();
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_server->Running());
        // These are static settings shared by every object. Other suites change the time-out, so
        // each test sets them again.
        CFTPFile2::SetFtpPauseMs(0);
        CFtpClient2::SetTimeoutMs(10000);
    }
    // Each test starts with an empty session pool, which the SessionCount checks rely on.
    void TearDown() override { ReleaseAllSessions(); }
    static std::string Url(const std::string& path) { return s_server->Url(path); }
    // Root is the server's own folder on disk, so tests create remote files and check uploads
    // directly, without going through FTP.
    static std::string Root(const std::string& path) { return s_server->Root() + "/" + path; }

    static PyFtpServer* s_server;
    TempDir m_local;
};
PyFtpServer* FtpServerTest::s_server = nullptr;
} // namespace

TEST_F(FtpServerTest, LargeBinaryFilesTravelByteExactBothWays)
{
    std::string data = testsupport::BinaryPattern(1000003, 7);
    WriteFile(Root("down.bin"), data);
    CFTPFile2 f;
    std::string error;
    // The first copy downloads, the second uploads, and the third copies between two server paths.
    // Each result is compared byte by byte with the pattern written.
    ASSERT_TRUE(f.CopyFile(Url("down.bin"), m_local / "down.bin", true, &error)) << error;
    EXPECT_TRUE(ReadFile(m_local / "down.bin") == data);

    std::string up = testsupport::BinaryPattern(1000003, 99);
    WriteFile(m_local / "up.bin", up);
    ASSERT_TRUE(f.CopyFile(m_local / "up.bin", Url("up.bin"), true, &error)) << error;
    EXPECT_TRUE(ReadFile(Root("up.bin")) == up);

    // Server to server through a staging copy.
    ASSERT_TRUE(f.CopyFile(Url("up.bin"), Url("up-copy.bin"), true, &error)) << error;
    EXPECT_TRUE(ReadFile(Root("up-copy.bin")) == up);
    // Even after several transfers, the error text must not hold the server password.
    EXPECT_EQ(error.find(s_server->Password()), std::string::npos);

    // A missing source fails with the message and leaves nothing behind.
    EXPECT_FALSE(f.CopyFile(Url("none.bin"), m_local / "none.bin", true, &error));
    // A failed download names the URL with the password masked as "****".
    EXPECT_EQ(error, "Failed to get file ftp://127.0.0.1:" + std::to_string(s_server->Port()) + "/|" +
                         s_server->User() + "|****|/none.bin.");
    // A failed download leaves no local file behind.
    EXPECT_FALSE(fsys::FileExists(m_local / "none.bin"));
}

TEST_F(FtpServerTest, OneLogonServesManyOperations)
{
    WriteFile(Root("a.mpg"), "aaaa");
    CFTPFile2 f;
    // Get() returns the raw client and is used only to compare identities across calls.
    CFtpClient2* first = GetSession("127.0.0.1", s_server->Port(), s_server->User(), s_server->Password()).Get();
    ASSERT_NE(first, nullptr);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_TRUE(f.FileExists(Url("a.mpg"), 4));
        EXPECT_EQ(f.GetSize(Url("a.mpg")), 4);
        EXPECT_FALSE(f.FileExists(Url("b.mpg"), 0));
    }
    // Fifteen operations in a row reuse the single logged-on client instead of opening new ones.
    EXPECT_EQ(SessionCount(), 1);
    EXPECT_EQ(GetSession("127.0.0.1", s_server->Port(), s_server->User(), s_server->Password()).Get(), first);
    // Another password is another client.
    FtpSession other = GetSession("127.0.0.1", s_server->Port(), s_server->User(), "wrong");
    EXPECT_FALSE(other);
    EXPECT_EQ(SessionCount(), 1);
}

TEST_F(FtpServerTest, ListingParsesNamesSizesFoldersAndBothTimeForms)
{
    ASSERT_TRUE(fsys::MakeDirectory(Root("dir")));
    WriteFile(Root("dir/recent.bin"), "12345");
    WriteFile(Root("dir/old file.bin"), std::string(70000, 'o'));
    ASSERT_TRUE(fsys::MakeDirectory(Root("dir/sub")));
    ASSERT_TRUE(fsys::SetModificationTime(Root("dir/old file.bin"), 979603200)); // 2001-01-16 00:00 UTC
    // The current time is taken before the listing, so the 180-second tolerance below covers both
    // the listing delay and a listing that shows only minutes.
    int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
    FtpSession session = GetSession("127.0.0.1", s_server->Port(), s_server->User(), s_server->Password());
    ASSERT_TRUE(session);
    // ListDirectory returns a slot index. The entries are walked with NextListEntry and
    // GetListEntry, and the slot is then given back with FreeListSlot.
    int slot = session->ListDirectory("/dir");
    ASSERT_GE(slot, 0);
    EXPECT_TRUE(session->ListingSucceeded());
    std::map<std::string, FTP_LIST_ENTRY> entries;
    while (NextListEntry(slot))
    {
        FTP_LIST_ENTRY e = GetListEntry(slot);
        // The test tolerates a trailing CR on names before using them as map keys.
        if (!e.strName.empty() && e.strName.back() == '\r')
            e.strName.pop_back();
        entries[e.strName] = e;
    }
    FreeListSlot(slot);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries["recent.bin"].nSize, 5);
    EXPECT_EQ(entries["recent.bin"].nTryRetr, 1);
    // The recently written file carries minute precision and a time close to now. The file dated
    // long ago carries day precision and exactly the set time.
    EXPECT_EQ(entries["recent.bin"].nMtimeType, FTP_LIST_ENTRY::MTIME_REMOTE_MINUTE);
    EXPECT_NEAR(static_cast<double>(entries["recent.bin"].nMtime), static_cast<double>(now), 180);
    EXPECT_EQ(entries["old file.bin"].nSize, 70000);
    EXPECT_EQ(entries["old file.bin"].nMtimeType, FTP_LIST_ENTRY::MTIME_REMOTE_DAY);
    EXPECT_EQ(entries["old file.bin"].nMtime, 979603200);
    EXPECT_EQ(entries["sub"].nTryCwd, 1);

    // A refused listing is reported by ListingRefused but still takes a slot. Slot 0 is free again
    // at this point, so the slot is freed by number.
    session->ListDirectory("/no-such-dir");
    EXPECT_TRUE(session->ListingRefused());
    EXPECT_EQ(ListSlotsInUse(), 1); // the refused listing still holds its (empty) slot
    FreeListSlot(0);
}

TEST_F(FtpServerTest, SearchesSkipFoldersMatchWildcardsAndReleaseTheirLevels)
{
    ASSERT_TRUE(fsys::MakeDirectory(Root("clips")));
    WriteFile(Root("clips/a.mpg"), "1");
    WriteFile(Root("clips/b.mpg"), "22");
    WriteFile(Root("clips/c.txt"), "333");
    ASSERT_TRUE(fsys::MakeDirectory(Root("clips/folder.mpg")));
    CFTPFile2 f;
    std::string found;
    int levels = CFTPFile2::SearchLevelsInUse();
    // Twenty-five misses must give back both their search levels and their listing slots.
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(f.FindFirst(Url("clips/missing" + std::to_string(i) + ".mpg"), &found), -1);
    EXPECT_EQ(CFTPFile2::SearchLevelsInUse(), levels);
    EXPECT_EQ(ListSlotsInUse(), 0);

    int level = f.FindFirst(Url("clips/*.mpg"), &found);
    ASSERT_GE(level, 0);
    std::vector<std::string> names{found};
    EXPECT_EQ(f.GetFoundLength(level), 1);
    EXPECT_GT(f.GetFoundTime(level), 1600000000);
    // FindNext returns an empty string once no further match is left.
    for (std::string n; !(n = f.FindNext(level)).empty();)
        names.push_back(n);
    f.FindClose(level);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.mpg", "b.mpg"}));
    // The folder holds files and counts. "folder.mpg" is empty and does not, although its name
    // matches the clip pattern.
    EXPECT_TRUE(f.FileExists(Url("clips/"), 0)); // a folder that holds a file
    EXPECT_FALSE(f.FileExists(Url("clips/folder.mpg/"), 0));
    EXPECT_EQ(ListSlotsInUse(), 0);
    EXPECT_EQ(CFTPFile2::SearchLevelsInUse(), levels);
}

// A symbolic link on the server is listed as a link, and the search passes
// over it as over a folder: a clip named by a link counts as missing.
TEST_F(FtpServerTest, SearchesPassOverSymbolicLinks)
{
    ASSERT_TRUE(fsys::MakeDirectory(Root("linked")));
    WriteFile(Root("linked/a.mpg"), "1");
    // The relative link target makes "link.mpg" point at "a.mpg" in the same folder.
    ASSERT_EQ(symlink("a.mpg", Root("linked/link.mpg").c_str()), 0);
    CFTPFile2 f;
    std::string found;
    int level = f.FindFirst(Url("linked/*.mpg"), &found);
    ASSERT_GE(level, 0);
    EXPECT_EQ(found, "a.mpg");
    EXPECT_EQ(f.FindNext(level), "");
    f.FindClose(level);
    // Every lookup by the link's name treats it as absent: FileExists is false, the size is 0, and
    // the download fails.
    EXPECT_FALSE(f.FileExists(Url("linked/link.mpg"), 0));
    EXPECT_EQ(f.GetSize(Url("linked/link.mpg")), 0);
    EXPECT_FALSE(f.GetFTPFile(Url("linked/link.mpg"), m_local / "link.mpg"));
    EXPECT_EQ(f.GetSize(Url("linked/a.mpg")), 1);
}

TEST_F(FtpServerTest, StagedOpenEditCloseRoundTrip)
{
    WriteFile(Root("list.txt"), "one\r\ntwo\r\n");
    CFTPFile2 f;
    // A remote read-write open downloads into a local staging file. Reads, seeks and writes then
    // work on that copy.
    ASSERT_TRUE(f.Open(Url("list.txt"), fsys::modeReadWrite | fsys::shareExclusive));
    std::string staging = f.GetTempName();
    EXPECT_TRUE(fsys::FileExists(staging));
    std::string line;
    ASSERT_TRUE(f.ReadString(line));
    EXPECT_EQ(line, "one");
    EXPECT_GE(f.SeekToEnd(), 10);
    EXPECT_TRUE(f.WriteText("three\n"));
    // Close uploads the edited staging copy and then deletes it.
    EXPECT_TRUE(f.Close()) << f.GetErrorText();
    EXPECT_EQ(ReadFile(Root("list.txt")), "one\r\ntwo\r\nthree\r\n");
    EXPECT_FALSE(fsys::FileExists(staging));

    // An append open of a file the server does not have starts empty.
    ASSERT_TRUE(f.Open(Url("logs/new.log"), fsys::modeCreate | fsys::modeNoTruncate | fsys::modeWrite))
        << f.GetErrorText();
    EXPECT_EQ(f.SeekToEnd(), 0);
    EXPECT_TRUE(f.WriteText("first\n"));
    // The remote folder is created only after the open. This still works because nothing is sent
    // to the server until Close.
    ASSERT_TRUE(fsys::MakeDirectory(Root("logs")));
    EXPECT_TRUE(f.Close()) << f.GetErrorText();
    EXPECT_EQ(ReadFile(Root("logs/new.log")), "first\r\n");

    // Read-only opens of missing files fail; modeCreate without modeNoTruncate never downloads.
    EXPECT_FALSE(f.Open(Url("missing.txt"), fsys::modeRead));
    // Without modeNoTruncate, nothing is downloaded, so the file starts at length 0 and the upload
    // replaces the old text.
    ASSERT_TRUE(f.Open(Url("list.txt"), fsys::modeCreate | fsys::modeWrite));
    EXPECT_EQ(f.GetLength(), 0);
    EXPECT_TRUE(f.WriteText("replaced\n"));
    EXPECT_TRUE(f.Close());
    EXPECT_EQ(ReadFile(Root("list.txt")), "replaced\r\n");
}

TEST_F(FtpServerTest, AppendOpenNeverOverwritesWhenTheDownloadFailedForAnotherReason)
{
    WriteFile(Root("keep.log"), "precious\r\n");
    CFTPFile2 f;
    std::string wrongPassword =
        "ftp://127.0.0.1:" + std::to_string(s_server->Port()) + "/|" + s_server->User() + "|wrong|/keep.log";
    // The download fails with a wrong password rather than a missing file, so the open must fail.
    // Starting empty here would later overwrite the remote file.
    EXPECT_FALSE(f.Open(wrongPassword, fsys::modeCreate | fsys::modeNoTruncate | fsys::modeWrite));
    EXPECT_EQ(f.GetErrorText().find("wrong"), std::string::npos) << f.GetErrorText();
    EXPECT_EQ(ReadFile(Root("keep.log")), "precious\r\n");
}

TEST_F(FtpServerTest, UploadFailureInCloseIsReportedAndKeepsTheStagingCopy)
{
    // A separate server is used so it can be shut down without touching the suite's shared one.
    auto shortLived = std::make_unique<PyFtpServer>();
    ASSERT_TRUE(shortLived->Running());
    CFTPFile2 f;
    ASSERT_TRUE(f.Open(shortLived->Url("out.bin"), fsys::modeCreate | fsys::modeWrite));
    EXPECT_TRUE(f.WriteText("unsaved work\n"));
    std::string staging = f.GetTempName();
    // Pooled sessions are dropped first, so Close has to log on anew to a server that is gone.
    ReleaseAllSessions();
    shortLived.reset(); // the server goes away before the upload
    EXPECT_FALSE(f.Close());
    EXPECT_NE(f.GetErrorText().find("Failed to get file"), std::string::npos) << f.GetErrorText();
    // The staging copy stays behind with the written text, CRLF included, so the unsaved data
    // survives the failed upload.
    ASSERT_TRUE(fsys::FileExists(staging));
    EXPECT_EQ(ReadFile(staging), "unsaved work\r\n");
    fsys::RemoveFile(staging);
}

TEST_F(FtpServerTest, DeleteMakeFoldersAndRename)
{
    WriteFile(Root("del.bin"), "x");
    WriteFile(Root("from.bin"), "from");
    WriteFile(Root("taken.bin"), "taken");
    CFTPFile2 f;
    std::string trace = m_local / "trace.log";
    f.SetTraceLogPath(trace);
    EXPECT_EQ(f.Remove(Url("del.bin")), 0);
    EXPECT_FALSE(fsys::FileExists(Root("del.bin")));
    EXPECT_EQ(f.Remove(Url("del.bin")), 0); // gone already
    std::string text = ReadFile(trace);
    EXPECT_NE(text.find("Removing file ftp://127.0.0.1"), std::string::npos) << text;
    // The trace must name the URL without the server password.
    EXPECT_EQ(text.find(s_server->Password()), std::string::npos) << text;

    EXPECT_EQ(f.MakeDirectory(Url("made")), 0);
    fsys::FileStatus st;
    EXPECT_TRUE(fsys::GetFileStatus(Root("made"), &st) && st.bDirectory);
    // CreateDirectories makes each missing level of the nested path in turn.
    f.CreateDirectories(Url("deep/er/still"));
    EXPECT_TRUE(fsys::GetFileStatus(Root("deep/er/still"), &st) && st.bDirectory);

    // A rename onto an existing file fails and keeps that file's content.
    EXPECT_EQ(f.Rename(Url("from.bin"), Url("taken.bin")), -1);
    EXPECT_EQ(ReadFile(Root("taken.bin")), "taken");
    EXPECT_EQ(f.Rename(Url("from.bin"), Url("made/to.bin")), 0);
    EXPECT_EQ(ReadFile(Root("made/to.bin")), "from");
    EXPECT_FALSE(fsys::FileExists(Root("from.bin")));
}

TEST_F(FtpServerTest, TwoThreadsCopyFromOneServerAtOnce)
{
    std::string a = testsupport::BinaryPattern(300001, 1), b = testsupport::BinaryPattern(250007, 2);
    WriteFile(Root("t1.bin"), a);
    WriteFile(Root("t2.bin"), b);
    // Each worker makes four fresh objects and copies four times. Once ok is false, the
    // short-circuit skips the rest of the checks.
    auto worker = [&](const std::string& remote, const std::string& local, const std::string& expected, bool* ok) {
        *ok = true;
        for (int i = 0; i < 4; ++i)
        {
            CFTPFile2 f;
            std::string path = local + std::to_string(i);
            *ok = *ok && f.CopyFile(Url(remote), path, false) && ReadFile(path) == expected &&
                  f.FileExists(Url(remote), static_cast<int64_t>(expected.size()));
        }
    };
    bool ok1 = false, ok2 = false;
    std::thread t1(worker, "t1.bin", m_local / "c1-", a, &ok1);
    std::thread t2(worker, "t2.bin", m_local / "c2-", b, &ok2);
    t1.join();
    t2.join();
    EXPECT_TRUE(ok1);
    EXPECT_TRUE(ok2);
    EXPECT_LE(SessionCount(), 2); // each client lent to one thread at a time
}

TEST(FtpServerIdle, LogsOnAgainAfterTheServerDropsAnIdleSession)
{
    CFTPFile2::SetFtpPauseMs(0);
    // This server drops control connections that stay idle for a second.
    PyFtpServer server(1.0);
    ASSERT_TRUE(server.Running());
    WriteFile(server.Root() + "/a.bin", "abc");
    CFTPFile2 f;
    EXPECT_EQ(f.GetSize(server.Url("a.bin")), 3);
    EXPECT_EQ(SessionCount(), 1);
    // The wait exceeds the idle limit, so the pooled session is dead. The next GetSize must log on
    // again, and the pool must still hold just one session.
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    EXPECT_EQ(f.GetSize(server.Url("a.bin")), 3);
    EXPECT_EQ(SessionCount(), 1);
    ReleaseAllSessions();
}
