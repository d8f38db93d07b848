// Play-out over many clips and under a stalled media framework, on the real
// binary over TCP: clips back to back on the virtual output card with the
// server's descriptors and memory flat, and a state change that never
// completes ending in one error while the tick keeps answering.
#include "support/line_client.h"
#include "support/media_clips.h"
#include "support/sanitizer_run.h"
#include "support/server_process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using testsupport::LineClient;
using testsupport::ServerProcess;
using Clock = std::chrono::steady_clock;

namespace
{
int64_t Elapsed(Clock::time_point from)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from).count();
}

// Open descriptors of a process.
int DescriptorCount(pid_t pid)
{
    int n = 0;
    if (DIR* dir = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str()))
    {
        while (dirent* e = readdir(dir))
            n += e->d_name[0] != '.';
        closedir(dir);
    }
    return n;
}

// Resident memory of a process in kB.
int64_t ResidentKb(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atoll(line.c_str() + 6);
    return -1;
}

class PlayoutEndurance : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_pClips = new testsupport::TempDir;
        ASSERT_TRUE(testsupport::MakeMjpegAvi(*s_pClips / "short.avi", 10, 160, 120, "ball", true));
        ASSERT_TRUE(testsupport::MakeMjpegAvi(*s_pClips / "red.avi", 50, 320, 240, "red", true));
    }
    static void TearDownTestSuite()
    {
        delete s_pClips;
        s_pClips = nullptr;
    }
    void StartServer(const std::string& graph)
    {
        m_Server.WriteIni("[Cardovelline]\nGraphToUse=" + graph +
                          "\nDeckLinkPlayVideoDevice=0\nDeckLinkPlayAudioDevice=0\n"
                          "[Cache]\nUseLocalCache=No\n"
                          "[Log]\nTechLogEnable=Yes\nPath=" + m_Server.Path("Log") + "/\n"
                          "[Path Mapping]\nX:=" +
                          s_pClips->Path() + "\n");
        m_Server.SetEnv("CARDOVELLINE_VIRTUAL_OUTPUT", m_Server.Folder());
        ASSERT_TRUE(m_Server.Start());
        m_pClient = testsupport::ConnectWhenListening(m_Server);
        ASSERT_TRUE(m_pClient->Connected());
    }

    static testsupport::TempDir* s_pClips;
    ServerProcess m_Server;
    std::unique_ptr<LineClient> m_pClient;
};
testsupport::TempDir* PlayoutEndurance::s_pClips = nullptr;

// Keeps one NOOP under way on the client's link while reading its lines:
// each is answered on the tick after it came, so the time between two
// answers is the time between two ticks. Records the longest.
class TickProbe
{
public:
    explicit TickProbe(LineClient& client) : m_Client(client) {}
    // Reads (into `seen`) until a line containing `text` came; false when the
    // link went quiet for 5 s or the time ran out.
    bool ReadUntil(const std::string& text, int timeoutMs, std::vector<std::string>& seen)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        bool found = false;
        while (!found && Clock::now() < deadline)
        {
            const std::string answer = "R2 2 " + std::to_string(++m_nSent) + " 9";
            if (!m_Client.SendLine("C 2 " + std::to_string(m_nSent) + " 9 NOOP"))
                return false;
            for (std::string line; line.rfind(answer, 0) != 0;)
            {
                line = m_Client.ReadLine(5000);
                if (line.empty())
                    return false;
                seen.push_back(line);
                found = found || line.find(text) != std::string::npos;
            }
            const auto now = Clock::now();
            if (m_Last != Clock::time_point{})
                m_nLongestMs = std::max<int64_t>(
                    m_nLongestMs, std::chrono::duration_cast<std::chrono::milliseconds>(now - m_Last).count());
            m_Last = now;
        }
        return found;
    }
    int64_t LongestMs() const { return m_nLongestMs; }

private:
    LineClient& m_Client;
    int m_nSent = 0;
    Clock::time_point m_Last{};
    int64_t m_nLongestMs = 0;
};

// Clean-up times (ms) from the technical log: "Starting CleanupPlay" to "Ending CleanupPlay".
std::vector<int64_t> CleanupTimes(const std::string& log)
{
    std::vector<int64_t> times;
    int64_t start = -1;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
    {
        const size_t ms = line.find(" MS=");
        if (ms == std::string::npos)
            continue;
        const int64_t ticks = std::atoll(line.c_str() + ms + 4);
        if (line.find("Starting CleanupPlay") != std::string::npos)
            start = ticks;
        else if (line.find("Ending CleanupPlay") != std::string::npos && start >= 0)
        {
            times.push_back(ticks - start);
            start = -1;
        }
    }
    std::sort(times.begin(), times.end());
    return times;
}

// 60 clips here; bench/playout_endurance.sh runs the same test over 500
// (CARDOVELLINE_ENDURANCE_CLIPS).
TEST_F(PlayoutEndurance, ClipsBackToBackKeepDescriptorsAndMemoryFlatAndAnswerEveryClip)
{
    int clips = 60;
    if (const char* env = std::getenv("CARDOVELLINE_ENDURANCE_CLIPS"))
        clips = std::max(40, std::atoi(env));
    StartServer("DeckLink");
    TickProbe probe(*m_pClient);
    for (int i = 1; i <= clips; ++i)
        ASSERT_TRUE(m_pClient->SendLine("C 1 " + std::to_string(i) + " " + std::to_string(1000 + i) +
                                        " Queue Level=Play; Filename=X:\\short.avi;"));
    int fdsAt20 = 0;
    int64_t rssAt20 = 0;
    std::vector<std::string> seen;
    for (int i = 1; i <= clips; ++i)
    {
        const std::string done =
            "R2 1 " + std::to_string(i) + " " + std::to_string(1000 + i) + " Play Successfully Completed short.avi";
        ASSERT_TRUE(probe.ReadUntil(done, 30000, seen)) << "clip " << i;
        if (i == 20)
        {
            fdsAt20 = DescriptorCount(m_Server.Pid());
            rssAt20 = ResidentKb(m_Server.Pid());
        }
        if (i % 20 == 0)
            std::printf("clip %d: %d descriptors, %lld kB resident\n", i, DescriptorCount(m_Server.Pid()),
                        static_cast<long long>(ResidentKb(m_Server.Pid())));
    }
    // The tick never stops for a clean-up (or anything else) for long.
    const int64_t longestTickGapMs = probe.LongestMs();
    const std::vector<int64_t> cleanups = CleanupTimes(testsupport::ReadFilesIn(m_Server.Path("Log")));
    ASSERT_GE(cleanups.size(), static_cast<size_t>(clips));
    std::printf("longest tick gap %lld ms; clean-up per clip: median %lld ms, max %lld ms (%zu clean-ups)\n",
                static_cast<long long>(longestTickGapMs), static_cast<long long>(cleanups[cleanups.size() / 2]),
                static_cast<long long>(cleanups.back()), cleanups.size());
    EXPECT_LT(longestTickGapMs, 1000); // generous: a loaded machine's ticks come late, never frozen
    const int fds = DescriptorCount(m_Server.Pid());
    const int64_t rss = ResidentKb(m_Server.Pid());
    // A few descriptors come and go with the clip in hand (36 to 41 seen);
    // a leak of even one per five clips passes that by far over 40 clips.
    EXPECT_LE(fds, fdsAt20 + 8) << fdsAt20 << " descriptors after 20 clips, " << fds << " at the end";
    if (testsupport::TightCheckWanted("resident memory within 5 % (the sanitizer's own memory grows with the run)"))
    {
        EXPECT_LE(rss * 100, rssAt20 * 105) << rssAt20 << " kB after 20 clips, " << rss << " kB at the end";
    }
    for (int i = 1; i <= clips; ++i)
    {
        const std::string numbers = "1 " + std::to_string(i) + " " + std::to_string(1000 + i) + " ";
        for (const std::string& reply :
             {"R1 " + numbers + "Started buffering short.avi", "R1 " + numbers + "Successfully completed buffering short.avi",
              "R1 " + numbers + "Started playing short.avi", "R2 " + numbers + "Play Successfully Completed short.avi"})
            EXPECT_EQ(std::count(seen.begin(), seen.end(), reply), 1) << reply;
    }
    const std::vector<std::string>::difference_type errors =
        std::count_if(seen.begin(), seen.end(), [](const std::string& l) { return l.rfind("R0 ", 0) == 0; });
    EXPECT_EQ(errors, 0);
    // Ten pictures per clip, every one on the card.
    const std::string frames = m_Server.ReadText("Virtual DeckLink Output 1.frames");
    EXPECT_EQ(std::count(frames.begin(), frames.end(), '\n'), clips * 10);
    EXPECT_EQ(m_Server.Stop(), 0);
}

TEST_F(PlayoutEndurance, StalledStateChangeEndsInOneErrorWhileTheTickKeepsAnswering)
{
    m_Server.SetEnv("CARDOVELLINE_MEDIA_FAIL", "StallStateChange");
    StartServer("Generic");
    ASSERT_TRUE(m_pClient->SendLine("C 1 1 501 Queue Level=Play; Filename=X:\\red.avi;"));
    std::vector<std::string> seen;
    int64_t slowest = 0;
    std::string error;
    const auto t0 = Clock::now();
    for (int n = 1; error.empty() && Elapsed(t0) < 60000; ++n)
    {
        // A NOOP is taken on the next tick: answered within a tick or two
        // (generous for a loaded machine), never after a frozen stretch.
        const auto sent = Clock::now();
        ASSERT_TRUE(m_pClient->SendLine("C 2 " + std::to_string(n) + " 9 NOOP"));
        for (std::string line; line.empty() || line.rfind("R2 2 " + std::to_string(n) + " 9", 0) != 0;)
        {
            line = m_pClient->ReadLine(5000);
            ASSERT_FALSE(line.empty()) << "no answer to NOOP " << n;
            seen.push_back(line);
            if (line.rfind("R0 1 1 501", 0) == 0)
                error = line;
        }
        slowest = std::max(slowest, Elapsed(sent));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(error.empty()) << "the stalled clip never failed";
    EXPECT_NE(error.find("Error while buffering DirectX Graph For filename red.avi"), std::string::npos) << error;
    EXPECT_LT(slowest, 1000);
    m_pClient->ReadLineContaining("no more lines", 1500, &seen);
    int errors = 0;
    for (const auto& l : seen)
    {
        errors += l.rfind("R0 1 1 501", 0) == 0;
        EXPECT_EQ(l.find("Successfully completed buffering"), std::string::npos) << l;
        EXPECT_EQ(l.find("Play Successfully Completed"), std::string::npos) << l;
    }
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(m_Server.Stop(), 0);
}
} // namespace
