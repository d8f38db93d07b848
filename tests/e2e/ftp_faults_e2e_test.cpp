// The real server copying from scripted FTP servers that never finish: a
// StopQueueEntry stops the transfer at once, and SIGTERM in the middle of
// each fault ends the server in order, within its bound, with no staging
// copy left behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "support/fake_ftp_server.h"
#include "support/line_client.h"
#include "support/server_process.h"

using testsupport::FakeFtpServer;
using testsupport::ServerProcess;
using Fault = FakeFtpServer::Fault;

namespace
{
// Staging copies (and copy temporaries) anywhere below the folder.
int LeftoverFiles(const std::string& folder)
{
    int n = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec))
    {
        const std::string name = entry.path().filename().string();
        n += name.rfind("QVDBTemp", 0) == 0 || name.rfind("~copying.", 0) == 0 ? 1 : 0;
    }
    return n;
}

// A server whose staging folder lies in its working folder, with a cache and
// the technical log, and a connected client.
struct FaultServer
{
    explicit FaultServer(Fault fault) : ftp(fault)
    {
        ftp.AddFile("/clips/f.mpg", std::string(300000, 'f'));
        mkdir(server.Path("tmp").c_str(), 0700);
        server.SetEnv("TMPDIR", server.Path("tmp"));
        server.WriteIni("[Cardovelline]\nLocalFileCachePath=" + server.Path("cache") +
                        "\nDelayAfterStopInMS=0\n[Cache]\nUseLocalCache=Yes\n"
                        "[Log]\nEnable=Yes\nTechLogEnable=Yes\nPath=" + server.Path("Log") + "\n");
    }
    bool Start()
    {
        if (!server.Start())
            return false;
        client = testsupport::ConnectWhenListening(server);
        return client->Connected();
    }
    std::string Name() const
    {
        return "ftp://127.0.0.1:" + std::to_string(ftp.Port()) + "/|user|secret|/clips/f.mpg";
    }
    // Queues the copy and waits until the server is caught in the fault.
    bool CopyUntilCaught(const std::string& trigger)
    {
        client->SendLine("C 1 1 1 Queue Level=Copy;Filename=" + Name() + ";Expires=12/31/2037 23:59:59;");
        bool caught = server.WaitFor([&] { return trigger.empty() ? ftp.Connections() > 0 : ftp.Received(trigger); });
        // Well inside the fault, before any time-out of the server's own.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return caught;
    }

    FakeFtpServer ftp;
    ServerProcess server;
    std::unique_ptr<testsupport::LineClient> client;
};
} // namespace

TEST(FtpFaultsE2E, SigtermDuringEachFaultEndsTheServerCleanly)
{
    const struct
    {
        const char* what;
        Fault fault;
        const char* trigger; // the command that leads into the fault ("" for the greeting)
    } cases[] = {
        {"one byte a second", Fault::TrickleData, "RETR"},
        {"endless 150- lines", Fault::EndlessPreliminary, "RETR"},
        {"endless greeting", Fault::EndlessGreeting, ""},
        {"data past the listed size", Fault::DataPastSize, "RETR"},
        {"endless listing", Fault::EndlessListing, "LIST"},
        {"silence after 150", Fault::SilentData, "LIST"},
    };
    for (const auto& c : cases)
    {
        FaultServer s(c.fault);
        ASSERT_TRUE(s.Start()) << c.what << s.server.Stderr();
        ASSERT_TRUE(s.CopyUntilCaught(c.trigger)) << c.what;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(s.server.Stop(10000), 0) << c.what << s.server.Stderr();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.what;
        EXPECT_EQ(LeftoverFiles(s.server.Folder()), 0) << c.what;
    }
}

TEST(FtpFaultsE2E, StopQueueEntryStopsATransferInProgress)
{
    FaultServer s(Fault::TrickleData);
    ASSERT_TRUE(s.Start()) << s.server.Stderr();
    ASSERT_TRUE(s.CopyUntilCaught("RETR"));
    // The download's staging copy exists while it runs.
    ASSERT_EQ(LeftoverFiles(s.server.Path("tmp")), 1);
    ASSERT_TRUE(s.client->SendLine("C 1 1 1 StopQueueEntry Filename=" + s.Name() + ";"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(s.server.WaitFor([&] { return LeftoverFiles(s.server.Folder()) == 0; }, 5000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // The request ended in one R0 of its own, and the lane is free: the line
    // sent again answers "Operation Failed." and starts a new download.
    EXPECT_EQ(s.client->ReadLineStartingWith("R0 1 1 1 "), "R0 1 1 1 Aborted due to StopQueueEntry command.");
    ASSERT_TRUE(s.client->SendLine("C 1 1 1 Queue Level=Copy;Filename=" + s.Name() + ";Expires=12/31/2037 23:59:59;"));
    EXPECT_EQ(s.client->ReadLineStartingWith("R0 1 1 1 "), "R0 1 1 1 Operation Failed.");
    EXPECT_TRUE(s.server.WaitFor([&] { return LeftoverFiles(s.server.Path("tmp")) == 1; }, 5000));
    EXPECT_EQ(s.server.Stop(10000), 0);
}
