// The older FTP client's own texts for a failed connection, an unreadable
// PASV reply, a listing and a transfer that break while data moves.
#include "files/ftp_client.h"
#include "files/ftp_file.h"
#include "support/fake_ftp_server.h"
#include "support/temp_dir.h"
#include "support/vsftpd_server.h"

#include <gtest/gtest.h>

using testsupport::FakeFtpServer;
using testsupport::TempDir;
using Fault = FakeFtpServer::Fault;

namespace
{
// The time-out is set through CFtpClient2 although these tests drive CFtpClient; 500 ms keeps the
// silent-server cases short, and TearDown puts back 20000 ms.
class FtpClientTexts : public ::testing::Test
{
protected:
    void SetUp() override { CFtpClient2::SetTimeoutMs(500); }
    void TearDown() override { CFtpClient2::SetTimeoutMs(20000); }
};
} // namespace

TEST_F(FtpClientTexts, FailuresKeepTheirOwnTexts)
{
    CFtpClient client;
    // FreeLoopbackPort names a port nothing listens on, so the connect itself fails.
    EXPECT_FALSE(client.LogOnToServer("127.0.0.1", testsupport::FreeLoopbackPort(), "user", "secret"));
    EXPECT_EQ(client.GetReplyText(), "Unable to connect to server");

    FakeFtpServer wrongPassword(Fault::WrongPassword);
    EXPECT_FALSE(client.LogOnToServer("127.0.0.1", wrongPassword.Port(), "user", "secret"));
    EXPECT_EQ(client.GetReplyText(), "Logon failed");

    // A PASV reply without brackets ends the listing with that reply's text.
    FakeFtpServer garbage(Fault::GarbagePasv);
    garbage.AddFile("/d/a.bin", "x");
    ASSERT_TRUE(client.LogOnToServer("127.0.0.1", garbage.Port(), "user", "secret"));
    // A listing that fails returns 0 entries; the reply text is then the server's own 227 line,
    // not a fixed message.
    EXPECT_EQ(client.List("/d"), 0);
    EXPECT_EQ(client.GetReplyText().substr(0, 4), "227 ");

    // A listing and a download whose data never comes.
    FakeFtpServer silent(Fault::SilentData);
    silent.AddFile("/d/a.bin", "x");
    ASSERT_TRUE(client.LogOnToServer("127.0.0.1", silent.Port(), "user", "secret"));
    EXPECT_EQ(client.List("/d"), 0);
    EXPECT_EQ(client.GetReplyText(), "Text File Error");
    TempDir dir;
    // The test logs on again before each transfer so each one starts from a fresh session on the
    // silent server.
    ASSERT_TRUE(client.LogOnToServer("127.0.0.1", silent.Port(), "user", "secret"));
    EXPECT_FALSE(client.TransferFile("/d/a.bin", dir / "a.bin", true, true));
    EXPECT_EQ(client.GetReplyText(), "File error");
    ASSERT_TRUE(client.LogOnToServer("127.0.0.1", silent.Port(), "user", "secret"));
    // The folder "missing" was never made, so the local file cannot be opened; this text differs
    // from "File error" for data that never comes.
    EXPECT_FALSE(client.TransferFile("/d/a.bin", dir / "missing/a.bin", true, true));
    EXPECT_EQ(client.GetReplyText(), "Unable to open file on local machine");
}

// Splits a path at whichever separator, slash or backslash, comes last; the folder keeps that
// separator.
TEST(FtpFileSplitPath, FolderAndNameAtTheLaterSeparator)
{
    struct Case
    {
        const char* path;
        const char* folder;
        const char* name;
    };
    for (const Case& c : {Case{"C:\\clips\\news.mpg", "C:\\clips\\", "news.mpg"},
                          Case{"ftp://host/a\\b/c.avi", "ftp://host/a\\b/", "c.avi"},
                          Case{"\\\\server\\share/dir\\x", "\\\\server\\share/dir\\", "x"},
                          Case{"plain.mpg", "", "plain.mpg"}, Case{"folder/", "folder/", ""}, Case{"", "", ""}})
    {
        // Presetting "?" proves that each output is overwritten, even when its value is empty.
        std::string folder = "?", name = "?";
        CFTPFile::SplitPath(c.path, &folder, &name);
        EXPECT_EQ(folder, c.folder) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
        std::string onlyName;
        // A null folder pointer is allowed when only the name is wanted.
        CFTPFile::SplitPath(c.path, nullptr, &onlyName);
        EXPECT_EQ(onlyName, c.name) << c.path;
    }
}
