// Play-out end to end: the real binary plays clips generated at test time,
// through the generic renderer and through the output-card graph on a virtual
// output device, and answers a client over TCP with the reply lines in order.
#include "support/line_client.h"
#include "support/media_clips.h"
#include "support/server_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <vector>

using testsupport::LineClient;
using testsupport::ServerProcess;
using Clock = std::chrono::steady_clock;

namespace
{
class Playout : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_pClips = new testsupport::TempDir;
        // Builds the shared clips once for the whole suite, and every test reuses them. An ASSERT
        // that fails here returns from this function, so the clips after it are never made and
        // later tests that open them fail.
        ASSERT_TRUE(testsupport::MakeMjpegAvi(*s_pClips / "red.avi", 50, 320, 240, "red", true));
        ASSERT_TRUE(testsupport::MakeMjpegAvi(*s_pClips / "ball.avi", 50, 320, 240, "ball", false));
        ASSERT_TRUE(testsupport::MakeMpegProgramStream(*s_pClips / "sd.mpg", 75));
        // text.avi holds 5000 't' bytes under an .avi name. BadMediaEndsInOneErrorAndTheTickGoesOn
        // expects it to be refused while the graph is built.
        testsupport::WriteFile(*s_pClips / "text.avi", std::string(5000, 't'));
        // A truncated clip: its first kilobytes only.
        std::string whole = testsupport::ReadFile(*s_pClips / "red.avi");
        // cut.avi keeps the first 3000 bytes of red.avi, and cutv.avi keeps the first 1000 bytes
        // of ball.avi. The two cuts fail at different stages and with different error texts.
        testsupport::WriteFile(*s_pClips / "cut.avi", whole.substr(0, 3000));
        testsupport::WriteFile(*s_pClips / "cutv.avi", testsupport::ReadFile(*s_pClips / "ball.avi").substr(0, 1000));
    }
    static void TearDownTestSuite()
    {
        // Resetting the pointer to null keeps the static from pointing at a freed folder if the
        // suite is set up again.
        delete s_pClips;
        s_pClips = nullptr;
    }

    // Starts the server for a graph kind with X: mapped to the clip folder.
    void StartServer(const std::string& graph, const std::string& extraEnvFail = "")
    {
        // UseLocalCache=No makes the server read clips straight through the mapping. The X:
        // mapping is why commands can name clips as "X:\\red.avi".
        m_Server.WriteIni("[Cardovelline]\nGraphToUse=" + graph +
                          "\nDeckLinkPlayVideoDevice=0\nDeckLinkPlayAudioDevice=0\n"
                          "[VideoWindow]\nLeft=0\nTop=0\nRight=320\nBottom=240\n"
                          "[Cache]\nUseLocalCache=No\n"
                          "[Path Mapping]\nX:=" +
                          s_pClips->Path() + "\n");
        // The virtual output device writes its records into the server's folder. FrameRecords
        // reads "<device>.frames" back from there.
        m_Server.SetEnv("CARDOVELLINE_VIRTUAL_OUTPUT", m_Server.Folder());
        // A non-empty value names a step that the server is made to fail. For example, "CreateTee"
        // produces the "Can't Add Infinite Pin Tee" error.
        if (!extraEnvFail.empty())
            m_Server.SetEnv("CARDOVELLINE_MEDIA_FAIL", extraEnvFail);
        ASSERT_TRUE(m_Server.Start());
        m_pClient = testsupport::ConnectWhenListening(m_Server);
        ASSERT_TRUE(m_pClient->Connected());
    }
    // Reads lines (R3 ones included) until one contains `text`; "" after the time-out.
    std::string WaitForLine(const std::string& text, int timeoutMs = 20000, std::vector<std::string>* seen = nullptr)
    {
        // When seen is given, it collects every line read on the way, including the matching one.
        // Tests use it to count R3 lines or stray finals afterwards.
        return m_pClient->ReadLineContaining(text, timeoutMs, seen);
    }
    // Returns one string per line of the device's frame file, in file order. An empty vector means
    // the file was empty.
    std::vector<std::string> FrameRecords(const std::string& device)
    {
        std::vector<std::string> lines;
        std::istringstream in(m_Server.ReadText(device + ".frames"));
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
        return lines;
    }

    static testsupport::TempDir* s_pClips;
    ServerProcess m_Server;
    std::unique_ptr<LineClient> m_pClient;
};
// Stays null until SetUpTestSuite creates the folder.
testsupport::TempDir* Playout::s_pClips = nullptr;

int64_t Elapsed(Clock::time_point from)
{
    // The timing uses the steady clock, so changes to the wall clock cannot skew play-length
    // checks.
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from).count();
}

TEST_F(Playout, GenericPlayOfATwoSecondClipRepliesInOrderAndTakesItsLength)
{
    StartServer("Generic");
    ASSERT_TRUE(m_pClient->SendLine("C 1 1 101 Queue Level=Play; Filename=X:\\red.avi;"));
    std::vector<std::string> seen;
    EXPECT_NE(WaitForLine("R1 1 1 101 Started buffering red.avi", 20000, &seen), "");
    EXPECT_NE(WaitForLine("R1 1 1 101 Successfully completed buffering red.avi", 20000, &seen), "");
    ASSERT_NE(WaitForLine("R1 1 1 101 Started playing red.avi", 20000, &seen), "");
    // Timing starts at "Started playing", so buffering time is not counted against the clip's
    // length.
    const auto started = Clock::now();
    ASSERT_NE(WaitForLine("R2 1 1 101 Play Successfully Completed red.avi", 20000, &seen), "");
    const int64_t ms = Elapsed(started);
    // The clip's 50 frames make it two seconds long, so the play must take between 1.7 s and 4 s.
    EXPECT_GT(ms, 1700);
    EXPECT_LT(ms, 4000);
    int r3 = 0;
    for (const auto& l : seen)
        r3 += l.rfind("R3 1 1 101 Time Left:", 0) == 0;
    EXPECT_GE(r3, 1);
    // The tick is alive afterwards.
    ASSERT_TRUE(m_pClient->SendLine("C 1 2 102 NOOP"));
    EXPECT_NE(WaitForLine("R2 1 2 102", 5000), "");
    EXPECT_EQ(m_Server.Stop(), 0);
}

TEST_F(Playout, DeckLinkKindPlaysTwoClipsBackToBackOnTheVirtualOutput)
{
    StartServer("DeckLink");
    ASSERT_TRUE(m_pClient->SendLine("C 1 1 201 Queue Level=Play; Filename=X:\\red.avi;"));
    ASSERT_TRUE(m_pClient->SendLine("C 1 2 202 Queue Level=Play; Filename=X:\\ball.avi;"));
    EXPECT_NE(WaitForLine("R2 1 1 201 Play Successfully Completed red.avi", 30000), "");
    EXPECT_NE(WaitForLine("R2 1 2 202 Play Successfully Completed ball.avi", 30000), "");
    std::vector<std::string> frames = FrameRecords("Virtual DeckLink Output 1");
    // Two clips of 50 frames each make 100 records. Their index runs on from 0 to 99 without
    // restarting at the second clip.
    ASSERT_EQ(frames.size(), 100u);
    for (size_t i = 0; i < frames.size(); ++i)
    {
        std::istringstream in(frames[i]);
        int64_t index = -1, time = -1;
        std::string sum;
        in >> index >> sum >> time;
        EXPECT_EQ(index, static_cast<int64_t>(i));
        // The time restarts with each clip. For example, record 51 is frame 1 of ball.avi, so its
        // expected time is 1 * 400000.
        EXPECT_EQ(time, static_cast<int64_t>(i % 50) * 400000) << frames[i];
    }
    EXPECT_EQ(m_Server.Stop(), 0);
}

TEST_F(Playout, BadMediaEndsInOneErrorAndTheTickGoesOn)
{
    StartServer("Generic");
    ASSERT_TRUE(m_pClient->SendLine("C 1 1 301 Queue Level=Play; Filename=X:\\text.avi;"));
    const auto t0 = Clock::now();
    std::string err = WaitForLine("R0 1 1 301", 20000);
    EXPECT_NE(err.find("Error. Can't Produce a simple video renderer graph for DirectX Graph. For filename text.avi"),
              std::string::npos)
        << err;
    // The refusal must come well inside the 20 s wait, so unusable media fails quickly instead of
    // timing out.
    EXPECT_LT(Elapsed(t0), 10000);
    // A clip cut inside its header: no picture to play, one error.
    ASSERT_TRUE(m_pClient->SendLine("C 1 2 302 Queue Level=Play; Filename=X:\\cut.avi;"));
    std::vector<std::string> seen;
    err = WaitForLine("R0 1 2 302", 20000, &seen);
    EXPECT_NE(err.find("Error. Can't Produce a simple video renderer graph for DirectX Graph. For filename cut.avi"),
              std::string::npos)
        << err;
    // Waiting for text that never arrives drains a further second of lines into seen. A late
    // second R0 or a false completion is then caught by the loop below.
    WaitForLine("no more lines", 1000, &seen);
    int errors = 0;
    for (const auto& l : seen)
    {
        errors += l.rfind("R0 1 2 302", 0) == 0;
        EXPECT_EQ(l.find("Play Successfully Completed"), std::string::npos) << l;
    }
    EXPECT_EQ(errors, 1);
    // Video only, cut inside its header: it cues without a picture.
    ASSERT_TRUE(m_pClient->SendLine("C 1 4 304 Queue Level=Play; Filename=X:\\cutv.avi;"));
    err = WaitForLine("R0 1 4 304", 20000);
    // This wording differs from cut.avi's error because the failure happens while buffering, not
    // while building the graph.
    EXPECT_NE(err.find("Error. Error. Error while buffering DirectX Graph For filename cutv.avi"), std::string::npos)
        << err;
    ASSERT_TRUE(m_pClient->SendLine("C 1 3 303 NOOP"));
    const auto t1 = Clock::now();
    EXPECT_NE(WaitForLine("R2 1 3 303", 5000), "");
    // After three failed requests, a NOOP must still be answered within a second.
    EXPECT_LT(Elapsed(t1), 1000);
    EXPECT_EQ(m_Server.Stop(), 0);
}

TEST_F(Playout, InjectedFailureAndRecordRequestEachEndInOneError)
{
    StartServer("DeckLink", "CreateTee");
    ASSERT_TRUE(m_pClient->SendLine("C 1 1 401 Queue Level=Play; Filename=X:\\red.avi;"));
    EXPECT_NE(WaitForLine("R0 1 1 401 Error. Can't Add Infinite Pin Tee to DirectX Graph. For filename red.avi", 20000),
              "");
    ASSERT_TRUE(m_pClient->SendLine("C 1 2 402 Queue Level=Record; Filename=X:\\rec.avi;"));
    // Record level is refused outright, with one R0 and no graph built.
    EXPECT_NE(WaitForLine("R0 1 2 402 Error. Recording is not supported by this play-out engine.", 20000), "");
    EXPECT_EQ(m_Server.Stop(), 0);
}

TEST_F(Playout, MpegProgramStreamPlays)
{
    // GStreamer's duration of a program stream is an estimate (this 3 s clip
    // made by mpeg2enc and mpegpsmux reports 1.8 s, and its decodable pictures
    // span about 2.1 s), so the play is checked for running to the stream's
    // real end and the time-left lines for staying within the estimate.
    StartServer("Generic");
    ASSERT_TRUE(m_pClient->SendLine("C 1 1 501 Queue Level=Play; Filename=X:\\sd.mpg;"));
    ASSERT_NE(WaitForLine("R1 1 1 501 Started playing sd.mpg", 20000), "");
    const auto started = Clock::now();
    std::vector<std::string> seen;
    ASSERT_NE(WaitForLine("R2 1 1 501 Play Successfully Completed sd.mpg", 20000, &seen), "");
    EXPECT_GT(Elapsed(started), 1500);
    EXPECT_LT(Elapsed(started), 8000);
    for (const auto& l : seen)
        if (l.rfind("R3 1 1 501 Time Left: ", 0) == 0)
        {
            // substr(22, 12) skips the 22-character prefix "R3 1 1 501 Time Left: " and takes the
            // fixed-width hh:mm:ss.mmm time. Because the width is fixed, comparing the strings
            // compares the times.
            EXPECT_LE(l.substr(22, 12), "00:00:03.000") << l;
        }
    EXPECT_EQ(m_Server.Stop(), 0);
}
} // namespace
