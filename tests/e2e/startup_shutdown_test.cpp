#include "support/line_client.h"
#include "support/server_process.h"
#include "support/temp_dir.h"

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

using testsupport::ServerProcess;

namespace
{
int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}
bool CanConnect(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}
} // namespace

// The real binary, headless, in a working folder with a hand-edited Windows
// file: it normalises the file, creates its folders, ticks (the watchdog
// stand-in sees the kicks) and ends in order on SIGTERM with exit code 0.
TEST(ServerStartup, NormalisesSettingsTicksAndStopsCleanlyOnSigterm)
{
    ServerProcess server;
    server.WriteIni("; edited by hand\r\n"
                    "[cardovelline]\r\n"
                    "graphtouse = \"bogus\"\r\n"
                    "LocalFileCachePath=Cache\r\n"
                    "[KickOff]\r\n"
                    "Delay-In-Seconds=1\r\n"
                    "Timeout-In-Seconds=9\r\n"
                    "[Log]\r\n"
                    "; logs go here\r\n"
                    "Path=Logs\\Day\r\n");
    const std::string watchdogLog = server.Path("watchdog.log");
    server.SetEnv("TESSIFAR_STANDIN_LOG", watchdogLog);
    // No display at all: the server must choose the offscreen platform itself.
    server.SetEnv("QT_QPA_PLATFORM", "");
    server.SetEnv("DISPLAY", "");
    server.SetEnv("WAYLAND_DISPLAY", "");
    ASSERT_TRUE(server.Start());

    // One kick on the first tick, then one every 20 ticks (about a second).
    ASSERT_TRUE(server.WaitFor([&] { return Count(server.ReadText("watchdog.log"), "set ") >= 3; }, 60000))
        << server.Stderr();
    EXPECT_TRUE(server.IsRunning());
    EXPECT_TRUE(server.WaitFor([&] { return CanConnect(server.Port()); })) << "the first tick listens";

    std::string ini = server.ReadText("Cardovelline.ini");
    EXPECT_EQ(ini.rfind("; edited by hand\r\n[cardovelline]\r\nGraphToUse=Generic\r\nLocalFileCachePath=Cache\r\n", 0),
              0u)
        << ini;
    EXPECT_NE(ini.find("[Log]\r\n; logs go here\r\nPath=Logs\\Day\r\n"), std::string::npos);
    EXPECT_NE(ini.find("IncomingPort=" + std::to_string(server.Port()) + "\r\n"), std::string::npos);
    EXPECT_NE(ini.find("Fatal-Error-Timeout-In-Minutes=30\r\n"), std::string::npos);
    struct stat st{};
    ASSERT_EQ(::stat(server.Path("Cardovelline.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(server.FileExists("Cache"));
    EXPECT_TRUE(server.FileExists("Logs/Day")); // "\" is a separator at the file system

    EXPECT_EQ(server.Stop(), 0) << server.Stderr();
    std::string wd = server.ReadText("watchdog.log");
    EXPECT_EQ(wd.rfind("open ", 0), 0u) << wd;
    EXPECT_EQ(wd.substr(wd.rfind('\n', wd.size() - 2) + 1), "close 1\n") << wd;
    EXPECT_EQ(server.Stderr().find("ERROR: AddressSanitizer"), std::string::npos) << server.Stderr();
    EXPECT_EQ(server.Stderr().find("LeakSanitizer"), std::string::npos) << server.Stderr();
}

// Started in an empty folder, the server writes the whole settings file and
// its folders; SIGINT ends it like SIGTERM.
TEST(ServerStartup, EmptyFolderAndSigint)
{
    ServerProcess server;
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(server.WaitFor([&] { return server.ReadText("Cardovelline.ini").find("[KickOff]") != std::string::npos; }))
        << server.Stderr();
    ASSERT_TRUE(server.WaitFor([&] { return server.FileExists("LocalFileCache") && server.FileExists("Log"); }));
    ::kill(server.Pid(), SIGINT);
    ASSERT_TRUE(server.WaitFor([&] { return !server.IsRunning(); }));
    EXPECT_EQ(server.Stop(), 0) << server.Stderr();
}

// Started while another process holds its port: standard error and the
// technical log (switched off) say so at once, the tick goes on (the watchdog
// is kicked), and once the port is free the server listens within its retry
// period and answers.
TEST(ServerStartup, APortHeldByAnotherProgramIsSaidAndTakenOnceFree)
{
    ServerProcess server;
    server.WriteIni("[Log]\nEnable=No\nTechLogEnable=No\nPath=Log\n[KickOff]\nDelay-In-Seconds=1\nTimeout-In-Seconds=9\n");
    server.SetEnv("TESSIFAR_STANDIN_LOG", server.Path("watchdog.log"));

    int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(server.Port()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(holder, 1), 0);

    ASSERT_TRUE(server.Start());
    const std::string said = "Cannot listen on 127.0.0.1:" + std::to_string(server.Port()) +
                             ": address in use; retrying every 5 s.";
    ASSERT_TRUE(server.WaitFor([&] { return server.Stderr().find(said) != std::string::npos; }, 30000))
        << server.Stderr();
    EXPECT_NE(server.Stderr().find("second server started in the same working folder"), std::string::npos);
    EXPECT_NE(testsupport::ReadFilesIn(server.Path("Log")).find(said), std::string::npos);
    // The tick runs on while the port is taken, and the failure is said once.
    const int kicks = Count(server.ReadText("watchdog.log"), "set ");
    ASSERT_TRUE(server.WaitFor([&] { return Count(server.ReadText("watchdog.log"), "set ") >= kicks + 2; }, 30000));
    ASSERT_TRUE(server.IsRunning());

    ::close(holder);
    const auto freed = std::chrono::steady_clock::now();
    ASSERT_TRUE(server.WaitFor([&] { return CanConnect(server.Port()); }, 30000)) << server.Stderr();
    // The retry period plus a margin for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - freed, std::chrono::seconds(15));
    auto client = testsupport::ConnectWhenListening(server);
    ASSERT_TRUE(client->Connected());
    ASSERT_TRUE(client->SendLine("C 1 2 3 NOOP"));
    EXPECT_EQ(client->ReadLine(), "R2 1 2 3 Success. NOOP.");

    const std::string listening = "Listening on 127.0.0.1:" + std::to_string(server.Port()) + " now";
    EXPECT_EQ(Count(server.Stderr(), said), 1) << server.Stderr();
    EXPECT_EQ(Count(server.Stderr(), listening), 1) << server.Stderr();
    EXPECT_EQ(Count(testsupport::ReadFilesIn(server.Path("Log")), listening), 1);
    EXPECT_EQ(server.Stop(), 0) << server.Stderr();
}

namespace
{
// The value of key in [section] of a settings text, or "" when missing.
std::string IniValue(const std::string& text, const std::string& section, const std::string& key)
{
    size_t pos = text.find("[" + section + "]");
    if (pos == std::string::npos)
        return "";
    const size_t stop = text.find("\n[", pos);
    pos = text.find("\n" + key + "=", pos);
    if (pos == std::string::npos || pos > stop)
        return "";
    pos += key.size() + 2;
    const std::string value = text.substr(pos, text.find('\n', pos) - pos);
    return !value.empty() && value.back() == '\r' ? value.substr(0, value.size() - 1) : value;
}
} // namespace

// Started without a display (as the service runs) and stopped cleanly five
// times, the server writes the main window's and the volume window's places
// back as it read them: nothing moved either window.
TEST(ServerStartup, WindowPlacesStayPutOverCleanRestartsWithoutADisplay)
{
    ServerProcess server;
    server.WriteIni("[Cardovelline]\nAppLeft=100\nAppTop=100\n"
                    "[Volume]\nEnable Volume Window=Yes\nLeft=300\nTop=200\n"
                    "[Log]\nEnable=No\nTechLogEnable=No\n");
    server.SetEnv("QT_QPA_PLATFORM", "");
    server.SetEnv("DISPLAY", "");
    server.SetEnv("WAYLAND_DISPLAY", "");
    for (int run = 1; run <= 5; ++run)
    {
        ASSERT_TRUE(server.Start());
        ASSERT_TRUE(server.WaitFor([&] { return CanConnect(server.Port()); })) << server.Stderr();
        // Past the windows' placing time, so a late move would be seen.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ASSERT_EQ(server.Stop(), 0) << server.Stderr();
        const std::string ini = server.ReadText("Cardovelline.ini");
        EXPECT_EQ(IniValue(ini, "Cardovelline", "AppLeft"), "100") << "run " << run << "\n" << ini;
        EXPECT_EQ(IniValue(ini, "Cardovelline", "AppTop"), "100") << "run " << run;
        EXPECT_EQ(IniValue(ini, "Volume", "Enable Volume Window"), "Yes") << "run " << run;
        EXPECT_EQ(IniValue(ini, "Volume", "Left"), "300") << "run " << run;
        EXPECT_EQ(IniValue(ini, "Volume", "Top"), "200") << "run " << run;
    }
}
