// The older local-or-FTP file against a real FTP server (pyftpdlib): staged
// reads and writes, the connection cache, removal, existence and search.
#include "files/ftp_client2.h"
#include "files/ftp_file.h"
#include "platform/fs/file_ops.h"
#include "support/binary_pattern.h"
#include "support/py_ftp_server.h"
#include "support/temp_dir.h"

#include <chrono>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <thread>

using testsupport::PyFtpServer;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace
{
// Each test gets its own pyftpdlib server whose root is a local folder, so files are written and
// checked on disk directly while the code under test reaches them only through FTP URLs.
class FtpFileServer : public ::testing::Test
{
protected:
    // The removal poll interval is a static setting of CFTPFile, so it is lowered to 50 ms here
    // and must be put back in TearDown.
    void SetUp() override
    {
        ASSERT_TRUE(m_server.Running());
        CFTPFile::SetRemovePollMs(50);
    }
    // Every test must have let go of each connection it held; closing the cached ones too means
    // the next test starts with an empty cache, which WrongPasswordFailsAtConnect relies on when
    // it expects zero.
    void TearDown() override
    {
        EXPECT_EQ(CFTPFile::CountHeldConnections(), 0);
        CFTPFile::CloseAllConnections();
        CFTPFile::SetRemovePollMs(1000);
    }
    // Maps a name to its path under the server root, so the test can check the result without
    // going through FTP.
    std::string Served(const std::string& name) const { return m_server.Root() + "/" + name; }
    PyFtpServer m_server;
};
} // namespace

TEST_F(FtpFileServer, StagedReadAndWriteRoundTripsByteExact)
{
    // 1,500,007 bytes is not a multiple of 65,536, so the write loop below ends on a short piece:
    // 22 full pieces (1,441,792 bytes) and then 58,215.
    const std::string data = testsupport::BinaryPattern(1500007, 3);
    WriteFile(Served("in.bin"), data);
    {
        CFTPFile f;
        ASSERT_TRUE(f.Open(m_server.Url("in.bin"), fsys::modeRead | fsys::shareDenyWrite)) << f.GetErrorText();
        ASSERT_EQ(f.GetLength(), static_cast<int64_t>(data.size()));
        std::string back(data.size(), '\0');
        EXPECT_EQ(f.Read(back.data(), static_cast<int64_t>(back.size())), static_cast<int64_t>(data.size()));
        EXPECT_TRUE(back == data);
        // A read stages the whole remote file in a local temporary file, which exists while the
        // file is open and is deleted by Close.
        std::string staging = f.GetTempName();
        EXPECT_TRUE(fsys::FileExists(staging));
        struct stat st;
        ASSERT_EQ(stat(staging.substr(0, staging.rfind('/')).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u); // the staging folder is private
        EXPECT_TRUE(f.Close());
        EXPECT_FALSE(fsys::FileExists(staging));
    }
    {
        CFTPFile f;
        ASSERT_TRUE(f.Open(m_server.Url("out.bin"), fsys::modeCreate | fsys::modeWrite | fsys::shareExclusive))
            << f.GetErrorText();
        for (size_t at = 0; at < data.size(); at += 65536)
            ASSERT_TRUE(f.Write(data.data() + at, static_cast<int64_t>(std::min<size_t>(65536, data.size() - at))));
        EXPECT_TRUE(f.Close()) << f.GetErrorText();
    }
    EXPECT_TRUE(ReadFile(Served("out.bin")) == data);
    // The settings-file pattern over FTP, a name with a space in its path.
    ASSERT_EQ(mkdir(Served("a folder").c_str(), 0755), 0);
    // Spaces in both the folder and the file name go into the URL as they are; the CRLF lines come
    // back without their line ends, and a third ReadString fails at the end of the file.
    WriteFile(Served("a folder/x y.ini"), "[S]\r\nKey=1\r\n");
    CFTPFile ini;
    ASSERT_TRUE(ini.Open(m_server.Url("a folder/x y.ini"), fsys::modeRead | fsys::shareDenyNone))
        << ini.GetErrorText();
    std::string line;
    ASSERT_TRUE(ini.ReadString(line));
    EXPECT_EQ(line, "[S]");
    ASSERT_TRUE(ini.ReadString(line));
    EXPECT_EQ(line, "Key=1");
    EXPECT_FALSE(ini.ReadString(line));
    EXPECT_TRUE(ini.Close());
}

// While a file is open it holds its connection, so two files open at once need two connections;
// Close puts them back in the cache, and later opens made one after another reuse a cached
// connection instead of adding more.
TEST_F(FtpFileServer, ConnectionsAreCachedReusedAndHeldWhileOpen)
{
    WriteFile(Served("a.txt"), "a\n");
    CFTPFile one, two;
    ASSERT_TRUE(one.Open(m_server.Url("a.txt"), fsys::modeRead));
    EXPECT_EQ(CFTPFile::CountHeldConnections(), 1);
    ASSERT_TRUE(two.Open(m_server.Url("a.txt"), fsys::modeRead));
    EXPECT_EQ(CFTPFile::CountHeldConnections(), 2); // open at once: two slots
    one.Close();
    two.Close();
    EXPECT_EQ(CFTPFile::CountHeldConnections(), 0);
    EXPECT_EQ(CFTPFile::CountCachedConnections(), 2);
    for (int i = 0; i < 5; ++i)
    {
        CFTPFile again;
        ASSERT_TRUE(again.Open(m_server.Url("a.txt"), fsys::modeRead));
        again.Close();
    }
    EXPECT_EQ(CFTPFile::CountCachedConnections(), 2); // one after the other: reused
}

TEST_F(FtpFileServer, WrongPasswordFailsAtConnect)
{
    WriteFile(Served("a.txt"), "a\n");
    CFTPFile f;
    // The credentials group sits between two slashes after the host; a failed login must not leave
    // a connection in the cache, and the error text must not show the password.
    std::string url = "ftp://127.0.0.1:" + std::to_string(m_server.Port()) + "/|player|wrong|/a.txt";
    EXPECT_FALSE(f.Open(url, fsys::modeRead));
    EXPECT_EQ(f.GetErrorText().find("wrong"), std::string::npos) << f.GetErrorText();
    EXPECT_EQ(CFTPFile::CountCachedConnections(), 0);
}

// On the server, as on local files, Remove returns 0 for a file that is already gone; a search
// lists files only, so the "sub" folder is never returned, and FindNext gives "" at the end.
TEST_F(FtpFileServer, RemoveExistsAndSearch)
{
    WriteFile(Served("gone.bin"), "x");
    ASSERT_EQ(mkdir(Served("dir").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Served("dir/sub").c_str(), 0755), 0);
    WriteFile(Served("dir/a.mpg"), "aaa");
    WriteFile(Served("dir/b.txt"), "b");
    CFTPFile f;
    EXPECT_TRUE(f.Exists(m_server.Url("gone.bin")));
    EXPECT_EQ(f.Remove(m_server.Url("gone.bin")), 0);
    EXPECT_FALSE(fsys::FileExists(Served("gone.bin")));
    EXPECT_FALSE(f.Exists(m_server.Url("gone.bin")));
    EXPECT_EQ(f.Remove(m_server.Url("gone.bin")), 0); // already gone
    std::set<std::string> names;
    for (std::string n = f.FindFirst(m_server.Url("dir/")); !n.empty(); n = f.FindNext())
        names.insert(n);
    f.FindClose();
    EXPECT_EQ(names, (std::set<std::string>{"a.mpg", "b.txt"}));
    EXPECT_EQ(f.FindFirst(m_server.Url("dir/*.mpg")), "a.mpg");
    EXPECT_EQ(f.FindNext(), "");
    EXPECT_EQ(f.GetSize(m_server.Url("dir/a.mpg")), 3);
}
