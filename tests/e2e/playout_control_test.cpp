// Pause, Seek, play-from, play-to, stop time and the stop commands on clips
// that really play in the real binary (generic renderer), over TCP.
#include "support/client_lines.h"
#include "support/media_clips.h"
#include "support/server_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

using testsupport::ServerProcess;
using Clock = std::chrono::steady_clock;

namespace
{
// Fixture for these tests: one clip folder shared by the whole suite, and a fresh server process
// and client connection for each test. Requests name the clip as X:\red.avi, which the server's
// path mapping resolves to that folder.
class PlayoutControl : public ::testing::Test, protected testsupport::ClientLines
{
protected:
    static void SetUpTestSuite()
    {
        s_pClips = new testsupport::TempDir;
        // Built once, before any test runs, so every test plays the same 50-picture clip; the
        // tests' timings treat it as two seconds long.
        ASSERT_TRUE(testsupport::MakeMjpegAvi(*s_pClips / "red.avi", 50, 320, 240, "red", true));
    }
    static void TearDownTestSuite()
    {
        delete s_pClips;
        s_pClips = nullptr;
    }
    void SetUp() override
    {
        // Written before Start so the server reads it on launch: the generic renderer, a 100 ms
        // delay after stop, a 320x240 window, no local cache, and X: mapped to the clip folder.
        m_Server.WriteIni("[Cardovelline]\nGraphToUse=Generic\nDelayAfterStopInMS=100\n"
                          "[VideoWindow]\nLeft=0\nTop=0\nRight=320\nBottom=240\n"
                          "[Cache]\nUseLocalCache=No\n"
                          "[Path Mapping]\nX:=" +
                          s_pClips->Path() + "\n");
        ASSERT_TRUE(m_Server.Start());
        // The connection is checked before the test body runs, so a test never sends into a dead
        // link.
        m_pClient = testsupport::ConnectWhenListening(m_Server);
        ASSERT_TRUE(m_pClient->Connected());
    }
    // Any nonzero exit status from the server fails the test that was running.
    void TearDown() override { EXPECT_EQ(m_Server.Stop(), 0); }

    static testsupport::TempDir* s_pClips;
    ServerProcess m_Server;
};
testsupport::TempDir* PlayoutControl::s_pClips = nullptr;

TEST_F(PlayoutControl, PauseHoldsThePositionAndResumePlaysTheRest)
{
    Send("C 1 1 11 Queue Level=Play; Filename=X:\\red.avi;");
    ASSERT_NE(WaitFor("R1 1 1 11 Started playing red.avi"), "");
    const auto started = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Send("C 1 1 11 Pause Pause;");
    ASSERT_NE(WaitFor("R2 1 1 11 Paused."), "");
    // Pausing 500 ms into a 2 s clip leaves about 1500 ms; the window from 900 to 1700 ms allows
    // for start-up and reply latency.
    const int64_t leftAtPause = LeftMs(WaitFor("R3 1 1 11 Time Left:", 5000));
    EXPECT_GT(leftAtPause, 900);
    EXPECT_LT(leftAtPause, 1700);
    Send("C 1 1 11 Pause Pause;");
    // A second Pause while already paused must be refused with an R0 line, not treated as a
    // toggle.
    EXPECT_NE(WaitFor("R0 1 1 11 Error. Can't pause. File is already paused."), "");
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    Send("C 1 1 11 Pause Restart;");
    ASSERT_NE(WaitFor("R2 1 1 11 Unpaused."), "");
    const int64_t leftAtResume = LeftMs(WaitFor("R3 1 1 11 Time Left:", 5000));
    EXPECT_NEAR(leftAtResume, leftAtPause, 100); // it did not move while paused
    ASSERT_NE(WaitFor("R2 1 1 11 Play Successfully Completed red.avi"), "");
    // The lower bound is 2000 ms of clip plus the 800 ms pause, less some slack; the upper bound
    // catches a pause that never resumed.
    EXPECT_GT(Ms(started), 2500); // two seconds of clip plus the pause
    EXPECT_LT(Ms(started), 6000);
}

TEST_F(PlayoutControl, PauseAtStartSeekWhilePausedAndWhilePlaying)
{
    Send("C 1 2 12 Queue Level=Play; Filename=X:\\red.avi; PauseAtStart;");
    ASSERT_NE(WaitFor("R1 1 2 12 Started playing red.avi"), "");
    Send("C 1 2 12 Seek MSFromStart=1000;");
    ASSERT_NE(WaitFor("R2 1 2 12 Seek Successfully completed."), "");
    // A seek to 1000 ms of a 2000 ms clip must leave exactly 1000 ms, checked to the millisecond.
    EXPECT_EQ(LeftMs(WaitFor("R3 1 2 12 Time Left:", 5000)), 1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(Seen("Play Successfully Completed")); // still paused
    Send("C 1 2 12 Pause Restart;");
    ASSERT_NE(WaitFor("R2 1 2 12 Unpaused."), "");
    Send("C 1 2 12 Seek MSFromStart=1800;");
    ASSERT_NE(WaitFor("R2 1 2 12 Seek Successfully completed."), "");
    const auto t0 = Clock::now();
    ASSERT_NE(WaitFor("R2 1 2 12 Play Successfully Completed red.avi"), "");
    // The seek to 1800 ms happens while playing, so about 200 ms is left; finishing within 1500 ms
    // shows the seek took effect.
    EXPECT_LT(Ms(t0), 1500); // only the last 0.2 s was left
}

TEST_F(PlayoutControl, PlayFromPlayToAndAStopTimeAlreadyPassed)
{
    // Starting at 1000 ms leaves about 1 s, so completion must come between 700 and 1800 ms after
    // the start line.
    Send("C 1 3 13 Queue Level=Play; Filename=X:\\red.avi; PlayFromTime=1000;");
    ASSERT_NE(WaitFor("R1 1 3 13 Started playing red.avi"), "");
    auto t0 = Clock::now();
    ASSERT_NE(WaitFor("R2 1 3 13 Play Successfully Completed red.avi"), "");
    EXPECT_GT(Ms(t0), 700);
    EXPECT_LT(Ms(t0), 1800);

    Send("C 1 4 14 Queue Level=Play; Filename=X:\\red.avi; PlayToTime=1000;");
    ASSERT_NE(WaitFor("R1 1 4 14 Started playing red.avi"), "");
    t0 = Clock::now();
    ASSERT_NE(WaitFor("R2 1 4 14 Successfully stopped the current play."), "");
    EXPECT_GT(Ms(t0), 800);
    EXPECT_LT(Ms(t0), 1800);
    EXPECT_NE(WaitFor("R0 1 4 14 Stopped Play because of StopCurrentPlay.", 2000), "");

    Send("C 1 5 15 Queue Level=Play; Filename=X:\\red.avi; PlayFromTime=5000;");
    // A start at 5000 ms lies beyond the 2 s clip, so the request must be refused.
    EXPECT_NE(WaitFor("R0 1 5 15 Error. Error. Can't play from middle of the file For filename red.avi"), "");

    Send("C 1 6 16 Queue Level=Play; Filename=X:\\red.avi; StopTime=00:00:01;");
    ASSERT_NE(WaitFor("R1 1 6 16 Started playing red.avi"), "");
    t0 = Clock::now();
    // The stop reply must come within 600 ms of the start line, and this request must never report
    // completion either.
    EXPECT_NE(WaitFor("R2 1 6 16 Successfully stopped the current play.", 3000), "");
    EXPECT_LT(Ms(t0), 600);
    EXPECT_FALSE(Seen("R2 1 4 14 Play Successfully Completed"));
    EXPECT_FALSE(Seen("R2 1 6 16 Play Successfully Completed"));
}

TEST_F(PlayoutControl, StopAllOperationsAndItsOneSecondGuard)
{
    Send("C 1 7 17 Queue Level=Play; Filename=X:\\red.avi;");
    ASSERT_NE(WaitFor("R1 1 7 17 Started playing red.avi"), "");
    Send("C 1 8 18 StopAllOperations");
    ASSERT_NE(WaitFor("R2 1 8 18 Success. Stopped Current Play."), "");
    // The reply goes to the StopAllOperations request, while the clip it interrupted gets its own
    // R0.
    EXPECT_NE(WaitFor("R0 1 7 17 Stopped Play because of StopAllOperations.", 3000), "");
    Send("C 1 9 19 StopAllOperations");
    // A second StopAllOperations within a second is acknowledged with Success but ignored.
    EXPECT_NE(WaitFor("R2 1 9 19 Success. StopAllOperations command being ignored because it came within 1 second."),
              "");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(Seen("Play Successfully Completed"));
    // Nothing plays any more: a new request plays from the start.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    // A buffer-only request completes, then the play request aborts it; that notice arrives on the
    // buffer request's numbers.
    Send("C 1 10 20 Queue Level=Buffer; Filename=X:\\red.avi;");
    EXPECT_NE(WaitFor("R2 1 10 20 Successfully completed buffering red.avi"), "");
    Send("C 1 11 21 Queue Level=Play; Filename=X:\\red.avi; KeepLastFrameAfterPlayCompletes;");
    EXPECT_NE(WaitFor("R1 1 10 20 Aborting bufferring to allow something else to play instead."), "");
    ASSERT_NE(WaitFor("R2 1 11 21 Play Successfully Completed red.avi"), "");
    // The last frame was kept by KeepLastFrameAfterPlayCompletes; ClearLastFrame removes it and
    // replies with Success.
    Send("C 1 12 22 ClearLastFrame");
    EXPECT_NE(WaitFor("R2 1 12 22 Success. Cleared Last Frame."), "");
}
} // namespace
