// The real server against a hostile client on its command port: a web page
// posting to it, programs nobody listed, other users' processes, devices,
// FIFOs and names that leave the station's folders, links planted where the
// server writes, floods and a client that never reads. Throughout, the server
// keeps answering and ends on SIGTERM.
#include "queue/copy_job.h"
#include "support/end_at_exit.h"
#include "support/foreign_process.h"
#include "support/line_client.h"
#include "support/sanitizer_run.h"
#include "support/server_process.h"
#include "support/temp_dir.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using testsupport::LineClient;
using testsupport::ServerProcess;

namespace
{
using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A plain blocking TCP connection to the server, for raw floods.
int RawConnect(int port)
{
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0)
    {
        ::close(s);
        return -1;
    }
    timeval tv{120, 0}; // no send or receive waits longer than this
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return s;
}

// Sends everything; false once the server closed the connection.
bool RawSendAll(int s, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size())
    {
        ssize_t n = ::send(s, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string NoopBurst(int lines)
{
    std::string burst;
    burst.reserve(static_cast<size_t>(lines) * 24);
    for (int i = 0; i < lines; ++i)
        burst += "C 1 " + std::to_string(i) + " 0 NOOP\n";
    return burst;
}

std::string TechLogs(const ServerProcess& server)
{
    std::string text;
    for (const auto& e : std::filesystem::directory_iterator(server.Path("Log")))
        if (e.path().filename().string().rfind("TechLog", 0) == 0)
            text += server.ReadText("Log/" + e.path().filename().string());
    return text;
}

void WriteScript(const std::string& path, const std::string& body)
{
    testsupport::WriteFile(path, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0755);
}

struct HostileClient : ::testing::Test
{
    ServerProcess server;
    std::unique_ptr<LineClient> client;
    std::string share, allowed, cache;

    void SetUp() override
    {
        share = server.Path("share");
        allowed = server.Path("allowed");
        cache = server.Path("LocalFileCache");
        std::filesystem::create_directories(share);
        std::filesystem::create_directories(allowed);
        server.WriteIni("[Log]\nEnable=Yes\nTechLogEnable=Yes\n[Cache]\nUseLocalCache=Yes\n[Cardovelline]\n"
                        "SpawnAllowed=" + allowed + "/\n[Path Mapping]\n\\\\server\\share=" + share + "\n");
        ASSERT_TRUE(server.Start());
        client = testsupport::ConnectWhenListening(server);
        ASSERT_TRUE(client && client->Connected()) << server.Stderr();
    }
    void TearDown() override
    {
        // Whatever came before, SIGTERM ends the server in order, soon.
        const auto start = Clock::now();
        EXPECT_EQ(server.Stop(10000), 0) << server.Stderr();
        EXPECT_LT(MsSince(start), 10000);
    }

    std::string Ask(const std::string& line)
    {
        EXPECT_TRUE(client->SendLine(line));
        return client->ReadLine();
    }
    // The server still answers at once (within a generous tick).
    void ExpectResponsive(const std::string& what)
    {
        const auto start = Clock::now();
        EXPECT_EQ(Ask("C 0 0 0 NOOP"), "R2 0 0 0 Success. NOOP.") << what;
        EXPECT_LT(MsSince(start), 2000) << what;
    }
};
} // namespace

// A browser can be made to post to the port; nothing of the request runs.
TEST_F(HostileClient, AnHttpPostRunsNothing)
{
    WriteScript(allowed + "/marker.sh", "touch '" + server.Path("posted") + "'\n");
    const std::string body = "C 1 1 1 Spawn Command=" + allowed + "/marker.sh;\n";
    LineClient web(server.Port());
    ASSERT_TRUE(web.SendRaw("POST / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.Port()) +
                            "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
                            "\r\n\r\n" + body));
    EXPECT_EQ(web.ReadLine(), ""); // closed without a reply
    ASSERT_TRUE(server.WaitFor([&] { return TechLogs(server).find("speaks HTTP") != std::string::npos; }));
    client = std::make_unique<LineClient>(server.Port());
    ExpectResponsive("after the POST");
    EXPECT_FALSE(server.FileExists("posted"));
}

TEST_F(HostileClient, SpawnRunsListedProgramsOnlyAndKillSparesOtherUsers)
{
    WriteScript(server.Path("evil.sh"), "touch '" + server.Path("evil-ran") + "'\n");
    WriteScript(allowed + "/good.sh", "touch '" + server.Path("good-ran") + "'\n");
    EXPECT_EQ(Ask("C 1 1 1 Spawn Command=" + server.Path("evil.sh")), "R0 1 1 1 Spawn Error: Unknown error.");
    EXPECT_EQ(Ask("C 1 1 2 SpawnMinimized Command=" + server.Path("evil.sh")), "R0 1 1 2 Spawn Error: Unknown error.");
    std::string reply = Ask("C 1 1 3 Spawn Command=" + allowed + "/good.sh");
    EXPECT_EQ(reply.rfind("R2 1 1 3 Spawn Successfully completed. Process Handle: ", 0), 0u) << reply;
    EXPECT_TRUE(server.WaitFor([&] { return server.FileExists("good-ran"); }));
    EXPECT_FALSE(server.FileExists("evil-ran"));

    if (geteuid() != 0)
        return; // starting a process as another user needs root
    const std::string name = "cvforeign" + std::to_string(getpid());
    const std::string program = allowed + "/" + name;
    std::filesystem::copy_file("/bin/sleep", program);
    chmod(server.Folder().c_str(), 0755);
    chmod(allowed.c_str(), 0755);
    chmod(program.c_str(), 0755);
    const pid_t child = testsupport::StartAsNobody(program);
    ASSERT_GE(child, 0);
    testsupport::EndAtExit end(child, name);
    ASSERT_TRUE(testsupport::WaitUntilRunning(child, name));
    EXPECT_EQ(Ask("C 1 1 4 KillProcess ProcessName=" + name),
              "R0 1 1 4 Kill Process Error: Error Code: 604 No permission to terminate process.");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(waitpid(child, nullptr, WNOHANG), 0) << "the other user's process was ended";
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

// Devices, FIFOs and names that leave the station's folders are missing
// files: each request ends in its R0 line, nothing of them reaches the cache,
// and the server answers at once all the while.
TEST_F(HostileClient, DevicesFifosAndEscapingNamesAreMissingFiles)
{
    ASSERT_EQ(mkfifo((share + "/fifo.mpg").c_str(), 0600), 0);
    const std::string names[] = {
        "/dev/ptmx",
        "/dev/zero",
        "\\\\server\\share\\fifo.mpg",
        share + "/fifo.mpg",
        "\\\\server\\share\\..\\..\\..\\..\\..\\..\\..\\etc\\hostname",
        "/etc/os-release",
        "/proc/self/environ",
        "Cardovelline.ini",
    };
    int id = 0;
    for (const std::string& name : names)
        for (const char* level : {"Copy", "Play"})
        {
            ++id;
            const std::string prefix = "R0 2 " + std::to_string(id) + " 0 ";
            ASSERT_TRUE(client->SendLine("C 2 " + std::to_string(id) + " 0 Queue Level=" + level +
                                         ";Filename=" + name + ";"));
            const std::string reply = client->ReadLineStartingWith(prefix, 20000);
            EXPECT_NE(reply.find("missing. Aborting."), std::string::npos) << name << " " << reply;
            ExpectResponsive(name);
        }
    for (const char* leaked : {"ptmx", "zero", "fifo.mpg", "hostname", "os-release", "environ", "Cardovelline.ini"})
        EXPECT_FALSE(server.FileExists("LocalFileCache/" + std::string(leaked))) << leaked;
    EXPECT_NE(TechLogs(server).find("Refused file name /etc/os-release"), std::string::npos);
}

// Links planted where the server writes (the copy's temporary name, the
// scripts of SpawnMinimized) are replaced, never written through.
TEST_F(HostileClient, PlantedLinksAreNeverWrittenThrough)
{
    const std::string victim = server.Path("victim.txt");
    testsupport::WriteFile(victim, "keep me");
    chmod(victim.c_str(), 0600);
    testsupport::WriteFile(share + "/clip.mpg", "clip data");
    ASSERT_EQ(symlink(victim.c_str(), CopyTempNameFor(cache + "/clip.mpg", server.Pid()).c_str()), 0);
    WriteScript(allowed + "/marker.sh", "touch '" + server.Path("marker-ran") + "'\n");
    ASSERT_EQ(symlink(victim.c_str(), (allowed + "/markerbat1.bat").c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), (allowed + "/markerbat2.bat").c_str()), 0);

    const std::string queue = "C 3 1 0 Queue Level=Copy;Filename=\\\\server\\share\\clip.mpg;";
    ASSERT_TRUE(client->SendLine(queue));
    EXPECT_TRUE(server.WaitFor([&] { return server.ReadText("LocalFileCache/clip.mpg") == "clip data"; }));
    // Asked again once copied, the request answers its success.
    EXPECT_EQ(Ask(queue), "R2 3 1 0 Operation Successfully completed.");
    std::string reply = Ask("C 3 2 0 SpawnMinimized Command=" + allowed + "/marker.sh;Parameters=a b");
    EXPECT_EQ(reply.rfind("R2 3 2 0 Spawn Successfully completed.", 0), 0u) << reply;
    EXPECT_TRUE(server.WaitFor([&] { return server.FileExists("marker-ran"); }));

    EXPECT_EQ(testsupport::ReadFile(victim), "keep me");
    struct stat st{};
    ASSERT_EQ(stat(victim.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The cached clip is closed to other users.
    ASSERT_EQ(stat((cache + "/clip.mpg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0007, 0u);
}

// A million NOOPs in one write from a client that never reads: the server is
// not held; that client is given up, and a second connection is answered
// within a second.
TEST_F(HostileClient, AFloodFromAClientThatNeverReadsHoldsNothing)
{
    SKIP_PACE_TEST_UNDER_TSAN("the flood must outgrow the reply bound within a minute, at the server's full pace");
    const int flood = RawConnect(server.Port());
    ASSERT_GE(flood, 0);
    std::thread writer([&] { RawSendAll(flood, NoopBurst(1000000)); });
    // The server takes lines and replies until the unread replies outgrow its bound.
    EXPECT_TRUE(server.WaitFor([&] { return TechLogs(server).find("read none of its last") != std::string::npos; },
                               60000));
    LineClient second(server.Port());
    const auto start = Clock::now();
    ASSERT_TRUE(second.SendLine("C 5 5 5 NOOP"));
    EXPECT_EQ(second.ReadLine(), "R2 5 5 5 Success. NOOP.");
    EXPECT_LT(MsSince(start), 1000);
    ::shutdown(flood, SHUT_RDWR);
    writer.join();
    ::close(flood);
}

// A million NOOPs in one write from a client that reads its replies: every
// one is answered, in order, and the replies never stop for a second (the
// tick goes on between the shares of the burst it takes).
// (Logs off: with them on, every line costs two file appends and the burst
// would mostly measure the disk.)
TEST(HostileClientBurst, AMillionLineBurstIsAnsweredInOrderWithoutStoppingTheTick)
{
    constexpr int kLines = 1000000;
    ServerProcess server;
    server.WriteIni("[Log]\nEnable=No\nTechLogEnable=No\n");
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(testsupport::ConnectWhenListening(server)->Connected());
    const int flood = RawConnect(server.Port());
    ASSERT_GE(flood, 0);
    std::thread writer([&] { RawSendAll(flood, NoopBurst(kLines)); });
    int answered = 0;
    bool inOrder = true;
    int64_t longestGapMs = 0;
    std::string carry;
    auto last = Clock::now();
    const auto deadline = Clock::now() + std::chrono::seconds(240);
    char buffer[1 << 16];
    while (answered < kLines && Clock::now() < deadline)
    {
        ssize_t n = ::recv(flood, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        const auto now = Clock::now();
        longestGapMs = std::max<int64_t>(longestGapMs, std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count());
        last = now;
        carry.append(buffer, static_cast<size_t>(n));
        size_t pos = 0, lf;
        while ((lf = carry.find('\n', pos)) != std::string::npos)
        {
            inOrder = inOrder && carry.compare(pos, lf - pos, "R2 1 " + std::to_string(answered) + " 0 Success. NOOP.") == 0;
            ++answered;
            pos = lf + 1;
        }
        carry.erase(0, pos);
    }
    writer.join();
    ::close(flood);
    EXPECT_EQ(answered, kLines);
    EXPECT_TRUE(inOrder);
    if (testsupport::TightCheckWanted("the replies never stop for a second"))
    {
        EXPECT_LT(longestGapMs, 1000);
    }
    LineClient after(server.Port());
    ASSERT_TRUE(after.SendLine("C 0 0 0 NOOP"));
    EXPECT_EQ(after.ReadLine(), "R2 0 0 0 Success. NOOP.");
    EXPECT_EQ(server.Stop(10000), 0) << server.Stderr();
}
