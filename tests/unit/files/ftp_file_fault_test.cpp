// The older local-or-FTP file against FTP servers that misbehave: every
// operation ends within a bounded time, and none reports a failure as
// success or leaves a partial copy behind.
#include "files/ftp_client2.h"
#include "files/ftp_file.h"
#include "files/ftp_file2.h"
#include "files/ftp_session_pool.h"
#include "platform/fs/file_ops.h"
#include "support/fake_ftp_server.h"
#include "support/py_ftp_server.h"
#include "support/temp_dir.h"

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <gtest/gtest.h>
#include <thread>

using testsupport::FakeFtpServer;
using testsupport::PyFtpServer;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;
using Fault = FakeFtpServer::Fault;

namespace
{
constexpr int kTimeoutMs = 2000;
// Generous bound for one operation under load: a few time-outs at most.
constexpr double kBoundSeconds = 6.0 * kTimeoutMs / 1000.0;

class FtpFileFaults : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CFtpClient2::SetTimeoutMs(kTimeoutMs);
        CFTPFile::SetRemovePollMs(50);
    }
    void TearDown() override
    {
        EXPECT_EQ(CFTPFile::CountHeldConnections(), 0);
        CFTPFile::CloseAllConnections();
        CFtpClient2::SetTimeoutMs(20000);
        CFTPFile::SetRemovePollMs(1000);
    }
};

std::string Url(const FakeFtpServer& server, const std::string& path)
{
    return "ftp://127.0.0.1:" + std::to_string(server.Port()) + "/|user|secret|" + path;
}

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
} // namespace

TEST_F(FtpFileFaults, FaultTable)
{
    const std::string content(300000, 'c');
    // What an operation gave: its result and, for an open, what it read.
    struct Outcome
    {
        bool ok;
        std::string read;
    };
    auto open = [&](FakeFtpServer& s) {
        CFTPFile f;
        Outcome out{f.Open(Url(s, "/clip.bin"), fsys::modeRead | fsys::shareDenyWrite), ""};
        EXPECT_EQ(f.GetErrorText().find("secret"), std::string::npos) << f.GetErrorText();
        if (out.ok)
        {
            out.read.resize(content.size() + 10);
            out.read.resize(static_cast<size_t>(f.Read(out.read.data(), static_cast<int64_t>(out.read.size()))));
            EXPECT_TRUE(out.read == content) << out.read.size() << " bytes read";
            f.Close();
        }
        return out;
    };
    auto exists = [](FakeFtpServer& s) { return Outcome{CFTPFile().Exists(Url(s, "/clip.bin")), ""}; };
    auto remove = [](FakeFtpServer& s) { return Outcome{CFTPFile().Remove(Url(s, "/clip.bin")) == 0, ""}; };
    struct Case
    {
        const char* what;
        Fault fault;
        std::function<Outcome(FakeFtpServer&)> op;
        bool succeeds;
    };
    const Case cases[] = {
        {"open on a well-behaved server", Fault::None, open, true},
        {"open: no greeting", Fault::NoGreeting, open, false},
        {"exists: no greeting", Fault::NoGreeting, exists, false},
        {"open: greeting without end", Fault::EndlessGreeting, open, false},
        {"open: too many connections", Fault::TooManyConnections, open, false},
        {"open: wrong password", Fault::WrongPassword, open, false},
        {"open: drop after 150", Fault::DropAfter150, open, false},
        {"open: half the data, then 226", Fault::EarlyDataClose226, open, false},
        {"open: 426 after the data", Fault::Reply426, open, false},
        {"open: PASV names another host, the control peer is used", Fault::ForeignPasvAddress, open, true},
        {"exists: PASV names another host", Fault::ForeignPasvAddress, exists, true},
        // libcurl finds the six numbers without brackets (as RFC 1123 asks);
        // the control-connection client refuses the reply.
        {"open: PASV without brackets", Fault::GarbagePasv, open, true},
        {"exists: PASV without brackets", Fault::GarbagePasv, exists, false},
        {"open: data never comes", Fault::SilentData, open, false},
        {"exists: listing never comes", Fault::SilentData, exists, false},
        {"open: one byte a second", Fault::TrickleData, open, false},
        {"open: preliminary reply without end", Fault::EndlessPreliminary, open, false},
        // The download ends at the size the server gave.
        {"open: data past the size", Fault::DataPastSize, open, true},
        {"exists: listing without end", Fault::EndlessListing, exists, true},
        {"remove: refused although still listed", Fault::RefuseDelete, remove, false},
        {"remove: unsolicited 226 before the refusal", Fault::StaleReplyAfterLogon, remove, false},
    };
    for (const Case& c : cases)
    {
        FakeFtpServer server(c.fault);
        ASSERT_GT(server.Port(), 0);
        server.AddFile("/clip.bin", content);
        auto start = std::chrono::steady_clock::now();
        Outcome out = c.op(server);
        double seconds = SecondsSince(start);
        EXPECT_EQ(out.ok, c.succeeds) << c.what;
        EXPECT_LT(seconds, kBoundSeconds) << c.what;
        if (out.ok && !out.read.empty())
        {
            EXPECT_TRUE(out.read == content) << c.what << ": " << out.read.size() << " bytes read";
        }
        EXPECT_EQ(CFTPFile::CountHeldConnections(), 0) << c.what;
        CFTPFile::CloseAllConnections();
    }
}

TEST_F(FtpFileFaults, NamesWithLineBreaksAreNeverSent)
{
    FakeFtpServer server;
    server.AddFile("/a", "x");
    CFTPFile f;
    EXPECT_FALSE(f.Open(Url(server, "/a\r\nDELE /a"), fsys::modeRead));
    EXPECT_EQ(f.Remove(Url(server, "/a\rDELE /a")), -1);
    EXPECT_EQ(f.MakeDirectory(Url(server, "/new\ndir")), -1);
    EXPECT_EQ(f.Rename(Url(server, "/a"), Url(server, "/b\nDELE /a")), -1);
    EXPECT_FALSE(f.Exists(Url(server, std::string("/a\0DELE /a", 10))));
    EXPECT_FALSE(server.Received("DELE"));
    EXPECT_FALSE(server.Received("MKD"));
    EXPECT_FALSE(server.Received("RNFR"));
    EXPECT_TRUE(f.Exists(Url(server, "/a")));
}

TEST_F(FtpFileFaults, AFailedDownloadNeverBecomesAnEmptyUpload)
{
    // A writing open that keeps the old content (create without truncate)
    // goes on with an empty copy only when the server says there is no file.
    FakeFtpServer server(Fault::DropAfter150);
    server.AddFile("/keep.txt", "old content");
    CFTPFile f;
    EXPECT_FALSE(f.Open(Url(server, "/keep.txt"), fsys::modeCreate | fsys::modeNoTruncate | fsys::modeReadWrite));
    EXPECT_FALSE(server.Received("STOR"));
    ASSERT_TRUE(f.Open(Url(server, "/new.txt"), fsys::modeCreate | fsys::modeNoTruncate | fsys::modeReadWrite))
        << f.GetErrorText();
    EXPECT_TRUE(f.Write("fresh", 5));
    EXPECT_TRUE(f.Close()) << f.GetErrorText();
    EXPECT_TRUE(server.Received("STOR /new.txt"));
}

TEST(FtpFileServerDrops, AFailedUploadIsReportedAndItsCopyKept)
{
    TempDir dir;
    CFtpClient2::SetTimeoutMs(kTimeoutMs);
    std::string staging;
    {
        auto server = std::make_unique<PyFtpServer>();
        ASSERT_TRUE(server->Running());
        std::string password = server->Password();
        CFTPFile f;
        ASSERT_TRUE(f.Open(server->Url("up.bin"), fsys::modeCreate | fsys::modeWrite)) << f.GetErrorText();
        EXPECT_TRUE(f.Write("payload", 7));
        staging = f.GetTempName();
        server.reset(); // the server goes away before the upload
        EXPECT_FALSE(f.Close());
        EXPECT_FALSE(f.GetErrorText().empty());
        EXPECT_EQ(f.GetErrorText().find(password), std::string::npos);
    }
    EXPECT_EQ(ReadFile(staging), "payload"); // nothing written is lost
    fsys::RemoveFile(staging);
    CFTPFile::CloseAllConnections();
    CFtpClient2::SetTimeoutMs(20000);
}

TEST(FtpFileServerDrops, ACachedConnectionTheServerDroppedLogsOnAgain)
{
    PyFtpServer server(1.0); // drops control connections idle for a second
    ASSERT_TRUE(server.Running());
    WriteFile(server.Root() + "/a.txt", "first\n");
    CFTPFile f;
    ASSERT_TRUE(f.Open(server.Url("a.txt"), fsys::modeRead));
    f.Close();
    ASSERT_EQ(CFTPFile::CountCachedConnections(), 1);
    // Wait until the server has certainly dropped the idle connection.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    ASSERT_TRUE(f.Open(server.Url("a.txt"), fsys::modeRead)) << f.GetErrorText();
    std::string line;
    EXPECT_TRUE(f.ReadString(line));
    EXPECT_EQ(line, "first");
    f.Close();
    EXPECT_EQ(CFTPFile::CountCachedConnections(), 1);
    CFTPFile::CloseAllConnections();
}

// A folder listed with UNIX, MS-DOS and EPLF lines, a summary line and a line
// of a lone CR: the older search passes over every line it cannot parse; the
// newer one ends its listing at the lone CR.
TEST_F(FtpFileFaults, SearchOverMixedListingsOfBothGenerations)
{
    FakeFtpServer server;
    server.AddFile("/dir/unix.mpg", "u");
    server.AddListingLine("total 12");
    server.AddListingLine("04-27-00  09:09PM                 1234 dos.mpg");
    server.AddListingLine("04-27-00  09:09PM       <DIR>          dosdir");
    server.AddListingLine("+i8388621.48594,m825718503,r,s280,\teplf.mpg");
    server.AddListingLine("+i8388621.50690,m824255907,/,\teplfdir");
    server.AddListingLine("");
    std::set<std::string> first;
    CFTPFile f;
    for (std::string name = f.FindFirst(Url(server, "/dir/")); !name.empty(); name = f.FindNext())
        first.insert(name);
    f.FindClose();
    EXPECT_EQ(first, (std::set<std::string>{"dos.mpg", "eplf.mpg", "unix.mpg"}));

    std::set<std::string> second;
    CFTPFile2 g;
    std::string name;
    int level = g.FindFirst(Url(server, "/dir/"), &name);
    for (; !name.empty(); name = g.FindNext(level))
        second.insert(name);
    g.FindClose(level);
    ReleaseAllSessions();
    EXPECT_EQ(second, (std::set<std::string>{"dos.mpg", "eplf.mpg"}));
}
