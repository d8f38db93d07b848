// FTP protocol faults against the scripted server: each ends in a bounded
// failure, never in a false success.
#include "files/ftp_client2.h"
#include "files/ftp_file2.h"
#include "files/ftp_session_pool.h"
#include "platform/fs/file_ops.h"
#include "support/fake_ftp_server.h"
#include "support/sanitizer_run.h"
#include "support/temp_dir.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <gtest/gtest.h>

using testsupport::FakeFtpServer;
using testsupport::ReadFile;
using testsupport::TempDir;
using Fault = FakeFtpServer::Fault;

namespace
{
// Handed to CFtpClient2 in SetUp; the bounds below are multiples of it, so kBoundSeconds comes to
// 5 × 2000 ms = 10 s.
constexpr int kTimeoutMs = 2000;
// Generous bound for one operation under load: a few time-outs at most.
constexpr double kBoundSeconds = 5.0 * kTimeoutMs / 1000.0;

class FtpFaults : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CFtpClient2::SetTimeoutMs(kTimeoutMs);
        CFTPFile2::SetFtpPauseMs(0);
    }
    // Pooled sessions are released before the default 20000 ms time-out is restored, so no client
    // lent in a test outlives it.
    void TearDown() override
    {
        ReleaseAllSessions();
        CFtpClient2::SetTimeoutMs(20000);
    }
    TempDir m_dir;
};

// Builds the bar-separated URL form with user and password between bars before the path, as
// CFTPFile2 takes it.
std::string Url(const FakeFtpServer& server, const std::string& path)
{
    return "ftp://127.0.0.1:" + std::to_string(server.Port()) + "/|user|secret|" + path;
}
} // namespace

TEST_F(FtpFaults, FaultTable)
{
    const std::string content(300000, 'c');
    struct Case
    {
        const char* what;
        Fault fault;
        // Runs the operation; true means it reported success.
        std::function<bool(FakeFtpServer&, const std::string& local)> op;
        bool succeeds;
        // 1: a successful run leaves the whole file locally; 2: a failed one leaves none.
        int localCheck;
    };
    auto logon = [](FakeFtpServer& s, const std::string&) {
        CFtpClient2 c;
        return c.Logon("127.0.0.1", s.Port(), "user", "secret");
    };
    auto retr = [](FakeFtpServer& s, const std::string& local) {
        CFtpClient2 c;
        return c.Logon("127.0.0.1", s.Port(), "user", "secret") && c.TransferFile("/clip.bin", local, true);
    };
    auto get = [](FakeFtpServer& s, const std::string& local) {
        CFTPFile2 f;
        // Through CFTPFile2 the error text must never carry the password given in the URL.
        bool ok = f.GetFTPFile(Url(s, "/clip.bin"), local);
        EXPECT_EQ(f.GetErrorText().find("secret"), std::string::npos) << f.GetErrorText();
        return ok;
    };
    auto remove = [](FakeFtpServer& s, const std::string&) {
        CFTPFile2 f;
        // Remove returns 0 on success; anything else counts as failure.
        return f.Remove(Url(s, "/clip.bin")) == 0;
    };
    auto findMissing = [](FakeFtpServer& s, const std::string&) {
        CFTPFile2 f;
        std::string found;
        int level = f.FindFirst(Url(s, "/missing.bin"), &found);
        f.FindClose(level);
        // A level of 0 or more means FindFirst found a match; for a missing file that would be a
        // false success.
        return level >= 0;
    };
    // retr cases use localCheck 1, which only checks content when the case succeeds; get cases use
    // 2, so a failed download through the file class must leave no partial file.
    const Case cases[] = {
        {"split greeting is joined", Fault::SplitGreeting, logon, true, 0},
        {"multi-line greeting", Fault::MultiLineGreeting, logon, true, 0},
        {"no greeting", Fault::NoGreeting, logon, false, 0},
        {"drop after 150", Fault::DropAfter150, retr, false, 1},
        {"drop after 150, through the file class", Fault::DropAfter150, get, false, 2},
        {"early data close, later 226", Fault::EarlyDataClose226, get, false, 2},
        {"426 after the data", Fault::Reply426, retr, false, 1},
        {"PASV names another host: the control peer is used", Fault::ForeignPasvAddress, retr, true, 1},
        {"PASV without brackets", Fault::GarbagePasv, retr, false, 1},
        {"unsolicited 226 before a refused DELE", Fault::StaleReplyAfterLogon, remove, false, 0},
        {"refused DELE of a file still listed", Fault::RefuseDelete, remove, false, 0},
        {"data never comes", Fault::SilentData, retr, false, 1},
        {"listing never comes", Fault::SilentData, findMissing, false, 0},
        {"missing listing refused after the data connection", Fault::ListNoPreliminary, findMissing, false, 0},
    };
    for (const Case& c : cases)
    {
        FakeFtpServer server(c.fault);
        ASSERT_GT(server.Port(), 0);
        server.AddFile("/clip.bin", content);
        std::string local = m_dir / "local.bin";
        // Clears the previous case's file so a leftover cannot pass or fail the checks below.
        fsys::RemoveFile(local);
        auto start = std::chrono::steady_clock::now();
        bool ok = c.op(server, local);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(ok, c.succeeds) << c.what;
        EXPECT_LT(seconds, kBoundSeconds) << c.what;
        if (c.localCheck == 1 && c.succeeds)
        {
            EXPECT_TRUE(ReadFile(local) == content) << c.what;
        }
        if (c.localCheck == 2)
        {
            EXPECT_FALSE(fsys::FileExists(local)) << c.what << ": a partial download stayed";
        }
        // After release the pool must be empty; a count above zero means a client from this case
        // is still lent out.
        ReleaseAllSessions();
        EXPECT_EQ(SessionCount(), 0) << c.what << ": a client still lent";
    }
}

TEST_F(FtpFaults, RefusedConnectionAndUnanswerableNamesFailAtOnce)
{
    // The server is destroyed at the end of this block, so its port now refuses connections.
    int closedPort;
    {
        FakeFtpServer gone;
        closedPort = gone.Port();
    }
    CFtpClient2 client;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.Logon("127.0.0.1", closedPort, "user", "secret"));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), kBoundSeconds);

    FakeFtpServer server;
    server.AddFile("/a", "x");
    ASSERT_TRUE(client.Logon("127.0.0.1", server.Port(), "user", "secret"));
    // A CR-LF inside one command would smuggle a second command; it must be refused before
    // sending, as must the embedded NUL below.
    EXPECT_FALSE(client.SendCommand("DELE /a\r\nDELE /b", 2));
    EXPECT_FALSE(client.SendCommand(std::string("DELE /a\0DELE /b", 15), 2));
    // NOOP succeeding shows the refusals left client and server in step.
    EXPECT_TRUE(client.SendCommand("NOOP", 2)); // still in step afterwards
    CFTPFile2 f;
    // Control characters in a path must be refused too; the server's command log then holds no
    // DELE or MKD.
    EXPECT_EQ(f.Remove(Url(server, "/a\rDELE /b")), -1);
    EXPECT_EQ(f.MakeDirectory(Url(server, "/new\ndir")), -1);
    EXPECT_FALSE(server.Received("DELE"));
    EXPECT_FALSE(server.Received("MKD"));
}

TEST_F(FtpFaults, ATimedOutClientIsRetiredAndTheNextOneWorks)
{
    FakeFtpServer silent(Fault::SilentData);
    silent.AddFile("/clip.bin", "data");
    {
        // The session is lent from the pool; leaving this block returns it.
        FtpSession session = GetSession("127.0.0.1", silent.Port(), "user", "secret");
        ASSERT_TRUE(session);
        EXPECT_FALSE(session->TransferFile("/clip.bin", m_dir / "x.bin", true));
        EXPECT_TRUE(session->IsBroken());
        EXPECT_FALSE(session->SendCommand("NOOP", 2)); // never serves again
    }
    // A broken session is not kept after its return, so the pool is empty and the next GetSession
    // must connect anew.
    EXPECT_EQ(SessionCount(), 0);
    FtpSession again = GetSession("127.0.0.1", silent.Port(), "user", "secret");
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->SendCommand("NOOP", 2));
    // Two connections prove the second session opened its own, rather than reusing the broken one.
    EXPECT_EQ(silent.Connections(), 2);
}

TEST_F(FtpFaults, FirewallLogonCarriesTheHostWithItsPort)
{
    FakeFtpServer firewall;
    CFtpClient2 client;
    // Type 5: "USER user@host", PASS, ACCT, through the firewall host and port.
    ASSERT_TRUE(client.Logon("origin.example", 2121, "user", "secret", "", "127.0.0.1", "fwuser", "fwpass",
                             firewall.Port(), 5));
    std::vector<std::string> commands = firewall.Commands();
    ASSERT_GE(commands.size(), 2u);
    // The target host goes into USER with its port appended after a colon.
    EXPECT_EQ(commands[0], "USER user@origin.example:2121");
    EXPECT_EQ(commands[1], "PASS secret");
    // The pool matches the host as given, without the port suffix.
    EXPECT_TRUE(client.Matches("origin.example", 2121, "user", "secret"));
    // An unknown logon type fails without a server, with the same "Logon failed" text.
    EXPECT_FALSE(client.Logon("h", 21, "u", "p", "", "", "", "", 0, 9)); // no such logon type
    EXPECT_EQ(client.GetReplyText(), "Logon failed");
}

TEST_F(FtpFaults, ListingLinesWithAnEmptyNameAreSkippedNotTheEndOfTheSearch)
{
    FakeFtpServer server;
    server.AddFile("/clip.bin", "data");
    // A line with no name and a line whose name is "/" must be skipped, not taken as the end of
    // the listing.
    server.AddListingLine("-rw-r--r--   1 owner group 12 Jan 16  2020 ");
    server.AddListingLine("-rw-r--r--   1 owner group 12 Jan 16  2020 /");
    CFTPFile2 f;
    std::string found;
    int level = f.FindFirst(Url(server, "/*.bin"), &found);
    EXPECT_GE(level, 0);
    EXPECT_EQ(found, "clip.bin");
    // After clip.bin nothing else matches, so FindNext gives an empty name.
    EXPECT_EQ(f.FindNext(level), "");
    f.FindClose(level);
}

// Servers that never finish: each download fails on its own within its bound
// (a whole reply within one time-out, data at least 64 KiB per time-out, no
// more than the listed size, a listing up to its cap), and a stop ends it
// within a second wherever it waits.
TEST_F(FtpFaults, EndlessServersAreBoundedAndStoppable)
{
    const std::string content(300000, 'c');
    const struct
    {
        const char* what;
        Fault fault;
    } cases[] = {
        {"one byte a second", Fault::TrickleData},
        {"endless 150- lines", Fault::EndlessPreliminary},
        {"endless greeting", Fault::EndlessGreeting},
        {"data past the listed size", Fault::DataPastSize},
        {"endless listing", Fault::EndlessListing},
        {"silence after 150", Fault::SilentData},
    };
    // Two attempts, each a look-up and a transfer of a few time-outs at most.
    const double bound = 2 * 3.0 * kTimeoutMs / 1000.0 + 5.0;
    // Each fault runs twice: once left to fail on its own within bound, which is 2 × 3 × 2 s + 5 s
    // = 17 s, and once stopped from another thread.
    for (const auto& c : cases)
    {
        std::string local = m_dir / "local.bin";
        {
            FakeFtpServer server(c.fault);
            server.AddFile("/clips/clip.bin", content);
            CFTPFile2 f;
            auto start = std::chrono::steady_clock::now();
            EXPECT_FALSE(f.GetFTPFile(Url(server, "/clips/clip.bin"), local)) << c.what;
            double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            EXPECT_LT(seconds, bound) << c.what;
            // The failed download must remove what it wrote.
            EXPECT_FALSE(fsys::FileExists(local)) << c.what << ": a partial download stayed";
            ReleaseAllSessions();
        }
        {
            FakeFtpServer server(c.fault);
            server.AddFile("/clips/clip.bin", content);
            std::atomic<bool> stop{false};
            std::atomic<bool> done{false};
            std::chrono::steady_clock::time_point ended;
            std::thread worker([&] {
                CFTPFile2 f;
                f.SetStopFlag(&stop);
                f.GetFTPFile(Url(server, "/clips/clip.bin"), local);
                ended = std::chrono::steady_clock::now();
                done = true;
            });
            // Stop once the server is busy with the fault.
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            // Waits up to 20 s for the server to accept a connection, or for the download to end
            // first.
            while (!done && server.Connections() == 0 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // A further 300 ms lets the client get into the fault before the stop flag is set.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            auto stopped = std::chrono::steady_clock::now();
            stop = true;
            worker.join();
            // The one-second check runs only if the download was still running when the flag was
            // set, and only when TightCheckWanted allows it.
            if (ended > stopped && testsupport::TightCheckWanted("a stopped download ends within a second"))
            {
                EXPECT_LT(std::chrono::duration<double>(ended - stopped).count(), 1.0) << c.what;
            }
            EXPECT_FALSE(fsys::FileExists(local)) << c.what << ": a stopped download stayed";
            ReleaseAllSessions();
            EXPECT_EQ(SessionCount(), 0) << c.what;
        }
    }
}

// Look-ups by exact name list the parent folder and match on our side, so
// servers that split the LIST argument at blanks, take it as a pattern or
// expand braces still find exactly the named file, and a twin name is never
// taken for it.
TEST_F(FtpFaults, ExactNamesAreFoundWhateverTheServerDoesWithListArguments)
{
    const FakeFtpServer::ListStyle styles[] = {
        FakeFtpServer::ListStyle::Literal, FakeFtpServer::ListStyle::SplitAtBlanks,
        FakeFtpServer::ListStyle::Pattern, FakeFtpServer::ListStyle::Braces};
    // Each name has a twin a wrong match would hit, and the sizes differ: "promo[1].mpg" taken as
    // a pattern matches "promo1.mpg" and would report 10 instead of 12.
    const struct
    {
        const char* name;
        size_t size;
    } files[] = {
        {"name with spaces.mpg", 11}, {"name", 4},           {"promo[1].mpg", 12}, {"promo1.mpg", 10},
        {"a{b,c}.mpg", 13},           {"ab.mpg", 6},         {"x y", 3},           {"x", 1},
    };
    for (FakeFtpServer::ListStyle style : styles)
    {
        FakeFtpServer server(Fault::None, style);
        for (const auto& file : files)
            server.AddFile(std::string("/my clips/") + file.name, std::string(file.size, 'd'));
        // A folder in the same parent, with a blank in its name, for the "a folder is no file"
        // check.
        server.AddFile("/my clips/sub folder/deep.mpg", "deep");
        for (const auto& file : files)
        {
            CFTPFile2 f;
            EXPECT_EQ(f.GetSize(Url(server, std::string("/my clips/") + file.name)), static_cast<int64_t>(file.size))
                << file.name << " style " << static_cast<int>(style);
        }
        CFTPFile2 f;
        // "?" stands for one character, so only "promo1.mpg" matches, giving 10.
        EXPECT_EQ(f.GetSize(Url(server, "/my clips/promo?.mpg")), 10) << "a wildcard still matches here";
        // A missing file reports size 0, the same as a folder.
        EXPECT_EQ(f.GetSize(Url(server, "/my clips/missing.mpg")), 0);
        EXPECT_EQ(f.GetSize(Url(server, "/my clips/sub folder")), 0) << "a folder is no file";
        std::string local = m_dir / "copy.mpg";
        fsys::RemoveFile(local);
        EXPECT_TRUE(f.GetFTPFile(Url(server, "/my clips/promo[1].mpg"), local)) << f.GetErrorText();
        EXPECT_EQ(ReadFile(local), std::string(12, 'd'));
        ReleaseAllSessions();
    }
}

// A link is listed as a link, not as the file: the look-up says missing.
TEST_F(FtpFaults, ALinkListedAsALinkIsNotTakenForAFile)
{
    FakeFtpServer server;
    server.AddFile("/clip.bin", "data");
    // A link line for a file that exists; its listed size 9 must not be reported.
    server.AddListingLine("lrwxrwxrwx   1 owner group 9 Jan 16  2020 link.bin -> clip.bin");
    CFTPFile2 f;
    EXPECT_EQ(f.GetSize(Url(server, "/link.bin")), 0);
    EXPECT_FALSE(f.GetFTPFile(Url(server, "/link.bin"), m_dir / "link.bin"));
    EXPECT_FALSE(fsys::FileExists(m_dir / "link.bin"));
    // The link's target is still found under its own name.
    EXPECT_EQ(f.GetSize(Url(server, "/clip.bin")), 4);
}
