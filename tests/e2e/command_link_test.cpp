// The real server over its command port: exact replies, framing, reconnects,
// process commands and the day and technical logs.
#include "platform/net/socket_hub.h"
#include "support/end_at_exit.h"
#include "support/line_client.h"
#include "support/server_process.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <string>
#include <thread>
#include <vector>

using testsupport::LineClient;
using testsupport::ServerProcess;

namespace
{
// Every day log (not the technical log) in the log folder, joined.
std::string DayLogs(const ServerProcess& server)
{
    std::string text;
    for (const auto& e : std::filesystem::directory_iterator(server.Path("Log")))
    {
        std::string name = e.path().filename().string();
        if (name.size() == 12 && name.find("TechLog") == std::string::npos)
            text += server.ReadText("Log/" + name);
    }
    return text;
}

std::string TechLogs(const ServerProcess& server)
{
    std::string text;
    for (const auto& e : std::filesystem::directory_iterator(server.Path("Log")))
        if (e.path().filename().string().rfind("TechLog", 0) == 0)
            text += server.ReadText("Log/" + e.path().filename().string());
    return text;
}

struct CommandLink : ::testing::Test
{
    // A spawned program outlives the server: ended after TearDown stopped it.
    std::unique_ptr<testsupport::EndAtExit> spawned;
    ServerProcess server;
    std::unique_ptr<LineClient> client;

    void SetUp() override
    {
        // Spawn may start the programs in the working folder, and one that does not exist.
        server.WriteIni("[Log]\nEnable=Yes\nTechLogEnable=Yes\n[Cardovelline]\nSpawnAllowed=" + server.Folder() +
                        "/;/no/such/tool\n");
        ASSERT_TRUE(server.Start());
        client = testsupport::ConnectWhenListening(server);
        ASSERT_TRUE(client && client->Connected()) << server.Stderr();
    }
    void TearDown() override { EXPECT_EQ(server.Stop(), 0) << server.Stderr(); }

    std::string Ask(const std::string& line)
    {
        EXPECT_TRUE(client->SendLine(line));
        return client->ReadLine();
    }
};
} // namespace

TEST_F(CommandLink, AnswersTheSimpleCommandsExactly)
{
    EXPECT_EQ(Ask("C 1 2 3 NOOP"), "R2 1 2 3 Success. NOOP.");
    EXPECT_EQ(Ask("C 1 2 3 noop"), "R0 1 2 3 Error. Unknown Command.");
    EXPECT_EQ(Ask("C 4 5 6 GetVersions"), "R2 4 5 6 Success. Program Version 8.553, Communications Version 1.6");
    EXPECT_EQ(Ask("C 4 5 7 ClearQueue"), "R2 4 5 7 Success. Cleared Queue.");
    EXPECT_EQ(Ask("C 4 5 8 ClearLastFrame"), "R2 4 5 8 Success. Cleared Last Frame.");
    EXPECT_EQ(Ask("C 4 5 9 Transmogrify"), "R0 4 5 9 Error. Unknown Command.");
    EXPECT_EQ(Ask("C 1 2 9007199254740993 NOOP"), "R2 1 2 9007199254740993 Success. NOOP.");
    EXPECT_EQ(Ask("C  1 2 3 NOOP"), "R2 1 2 3 Success. NOOP.");

    // Framing: a line in two writes 100 ms apart runs once, whole.
    ASSERT_TRUE(client->SendRaw("C 7 7 7 NO"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(client->SendRaw("OP\n"));
    EXPECT_EQ(client->ReadLine(), "R2 7 7 7 Success. NOOP.");
    // Short lines and lines not starting with "C" are ignored; two lines in one write keep their order.
    ASSERT_TRUE(client->SendRaw("C 1\nX 1 2 3 NOOP\nR2 1 2 3 x\nC 8 8 1 NOOP\nC 8 8 2 NOOP\n"));
    EXPECT_EQ(client->ReadLine(), "R2 8 8 1 Success. NOOP.");
    EXPECT_EQ(client->ReadLine(), "R2 8 8 2 Success. NOOP.");
    // A megabyte without a line feed is answered as an invalid command once
    // its line feed comes; a line of binary garbage with a zero byte is not
    // (it does not begin with "C"): the next good line is still answered.
    ASSERT_TRUE(client->SendRaw(std::string(1 << 20, 'C')));
    ASSERT_TRUE(client->SendRaw(std::string("\n\x01\xff garbage \0 C 9 9 9 NOOP\n", 27)));
    EXPECT_EQ(client->ReadLine(), "R0 0 0 0 Invalid command.");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(Ask("C 9 9 10 NOOP"), "R2 9 9 10 Success. NOOP.");
    ASSERT_TRUE(client->SendRaw("C 5 6 7 Queue Filename=" + std::string(20000, 'a') + "\n"));
    EXPECT_EQ(client->ReadLine(), "R0 5 6 7 Invalid command.");

    // Everything recorded stands in the day log, each line with its time.
    ASSERT_TRUE(server.WaitFor([&] { return DayLogs(server).find("R2 9 9 10 Success. NOOP.") != std::string::npos; }));
    std::string log = DayLogs(server);
    EXPECT_NE(log.find(" C 1 2 3 NOOP\n"), std::string::npos);
    EXPECT_NE(log.find(" R2 1 2 3 Success. NOOP.\n"), std::string::npos);
    EXPECT_NE(log.find(" R0 4 5 9 Error. Unknown Command.\n"), std::string::npos);
    EXPECT_EQ(log.find("X 1 2 3"), std::string::npos);
    EXPECT_EQ(log.substr(2, 1) + log.substr(5, 1) + log.substr(8, 1), ":: ");
    EXPECT_NE(TechLogs(server).find(" MS="), std::string::npos);
}

// A line holding a zero byte is answered "Invalid command." in its place;
// every line around it is answered, in order, however the bytes were split.
TEST_F(CommandLink, ALineHoldingAZeroByteIsInvalidAndNoOtherLineIsLost)
{
    const auto nul = [](const char* before, const char* after) { return std::string(before) + '\0' + after; };
    struct Case
    {
        const char* name;
        std::vector<std::string> writes;
        std::vector<std::string> replies;
    };
    const Case cases[] = {
        {"in the middle", {nul("C 1 1 1 NOOP\nC 2 2 2 GetVersions x=", "y\nC 3 3 3 NOOP\n")},
         {"R2 1 1 1 Success. NOOP.", "R0 2 2 2 Invalid command.", "R2 3 3 3 Success. NOOP."}},
        {"at the start (no command letter: not answered)", {nul("C 1 1 1 NOOP\n", "C 2 2 2 NOOP\nC 3 3 3 NOOP\n")},
         {"R2 1 1 1 Success. NOOP.", "R2 3 3 3 Success. NOOP."}},
        {"at the end", {nul("C 1 1 1 NOOP\nC 2 2 2 NOOP", "\nC 3 3 3 NOOP\n")},
         {"R2 1 1 1 Success. NOOP.", "R0 2 2 2 Invalid command.", "R2 3 3 3 Success. NOOP."}},
        {"split over two writes", {nul("C 1 1 1 NOOP\nC 2 2 2 NO", "OP"), "x\nC 3 3 3 NOOP\n"},
         {"R2 1 1 1 Success. NOOP.", "R0 2 2 2 Invalid command.", "R2 3 3 3 Success. NOOP."}},
    };
    for (const Case& c : cases)
    {
        for (const std::string& w : c.writes)
        {
            ASSERT_TRUE(client->SendRaw(w)) << c.name;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));  // separate segments
        }
        ASSERT_TRUE(client->SendLine("C 9 9 9 NOOP"));
        std::vector<std::string> got;
        for (std::string l = client->ReadLine(); !l.empty() && l != "R2 9 9 9 Success. NOOP."; l = client->ReadLine())
            got.push_back(l);
        EXPECT_EQ(got, c.replies) << c.name;
    }
}

TEST_F(CommandLink, PasswordsNeverReachTheLogs)
{
    EXPECT_EQ(Ask("C 1 2 3 Frobnicate Filename=ftp:\\\\host\\clips\\|editor|s3cret|\\a.mpg"),
              "R0 1 2 3 Error. Unknown Command.");
    ASSERT_TRUE(server.WaitFor([&] { return DayLogs(server).find("Frobnicate") != std::string::npos; }));
    EXPECT_EQ((DayLogs(server) + TechLogs(server)).find("s3cret"), std::string::npos);
    EXPECT_NE(DayLogs(server).find("|editor|****|"), std::string::npos);
}

TEST_F(CommandLink, ASecondClientReplacesTheFirstAndReconnectWorks)
{
    EXPECT_EQ(Ask("C 1 1 1 NOOP"), "R2 1 1 1 Success. NOOP.");
    LineClient second(server.Port());
    ASSERT_TRUE(second.SendLine("C 2 2 2 NOOP"));
    EXPECT_EQ(second.ReadLine(), "R2 2 2 2 Success. NOOP.");
    EXPECT_EQ(client->ReadLine(3000), "");  // the first one was closed
    second.Close();
    LineClient third(server.Port());
    ASSERT_TRUE(third.SendLine("C 3 3 3 NOOP"));
    EXPECT_EQ(third.ReadLine(), "R2 3 3 3 Success. NOOP.");
}

TEST_F(CommandLink, SpawnedProgramsGetOneArgumentAndNoSockets)
{
    const std::string script = server.Path("probe.sh");
    const std::string out = server.Path("probe.out");
    testsupport::WriteFile(script, "#!/bin/sh\n{ printf '%s|' \"$1\"; ls -l /proc/$$/fd | grep -c socket; } > '" + out +
                                       ".tmp'\nmv '" + out + ".tmp' '" + out + "'\nexec sleep 60\n");
    chmod(script.c_str(), 0755);
    std::string reply = Ask("C 1 2 3 Spawn Command=" + script + ";Parameters=a  b");
    ASSERT_EQ(reply.rfind("R2 1 2 3 Spawn Successfully completed. Process Handle: ", 0), 0u) << reply;
    spawned = std::make_unique<testsupport::EndAtExit>(std::stoi(reply.substr(reply.rfind(' ') + 1)), "sleep");
    ASSERT_TRUE(server.WaitFor([&] { return server.FileExists("probe.out"); }));
    EXPECT_EQ(server.ReadText("probe.out"), "a  b|0\n");

    // The script now sleeps; end a sleeper by the name of a copy that only it runs.
    std::filesystem::copy_file("/bin/sleep", server.Path("cvsleeper"));
    reply = Ask("C 1 2 4 Spawn Command=" + server.Path("cvsleeper") + ";Parameters=60");
    ASSERT_EQ(reply.rfind("R2 1 2 4 Spawn", 0), 0u) << reply;
    int pid = std::stoi(reply.substr(reply.rfind(' ') + 1));
    testsupport::EndAtExit endSleeper(pid, "cvsleeper");
    ASSERT_TRUE(server.WaitFor([&] {
        std::error_code ec;
        return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).filename() == "cvsleeper";
    }));
    EXPECT_EQ(Ask("C 1 2 5 KillProcess ProcessName=cvsleeper"), "R2 1 2 5 Spawn Successfully completed. Process Handle: 0");
    // The server reaps it on its ticks: the process disappears, no zombie stays.
    EXPECT_TRUE(server.WaitFor([&] { return !std::filesystem::exists("/proc/" + std::to_string(pid)); }));
    EXPECT_EQ(Ask("C 1 2 6 KillProcess ProcessName=cvsleeper"),
              "R0 1 2 6 Kill Process Error: Error Code: 603 Process was not currently running.");
    EXPECT_EQ(Ask("C 1 2 7 Spawn Command=/no/such/tool"), "R0 1 2 7 Spawn Error: File or path is not found. /no/such/tool");
}

// Client mode: the server connects to the automation system's listener.
TEST(CommandLinkClientMode, ConnectsToTheListenerAndAnswersIt)
{
    net::SocketHub station;
    int err = 0;
    net::Socket listening = station.ListenOn("127.0.0.1", 0, 1, &err);
    ASSERT_NE(listening, net::kInvalidSocket);
    ServerProcess server;
    server.WriteIni("[Socket Info]\nIncomingIP=127.0.0.1\nIncomingPort=" + std::to_string(net::LocalPort(listening)) +
                    "\n[Cardovelline]\nAllowDiagnosticSending=Yes\n");
    ASSERT_TRUE(server.Start());
    net::Socket link = station.AcceptWait(listening, 20000, &err);
    ASSERT_NE(link, net::kInvalidSocket) << server.Stderr();
    const std::string line = "C 5 6 7 NOOP\n";
    ASSERT_EQ(station.SendAll(link, line.data(), line.size(), 10000), 0);
    std::string got;
    while (got.find('\n') == std::string::npos && station.WaitReadable(link, 10000) == 0)
    {
        char buf[256];
        long n = station.Receive(link, buf, sizeof buf, &err);
        if (n <= 0)
            break;
        got.append(buf, static_cast<size_t>(n));
    }
    EXPECT_EQ(got, "R2 5 6 7 Success. NOOP.\n");
    EXPECT_EQ(server.Stop(), 0) << server.Stderr();
}
