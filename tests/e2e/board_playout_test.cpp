// Play-out on the decoder board end to end: the real binary with
// GraphToUse=Stradis drives the emulated board (the stand-in library beside
// it) and answers a client over TCP. The board's on-air timeline shows every
// frame slot, so the gap between two clips is counted in frames.
#include "board_playout_fixture.h"

namespace
{
using namespace boardtest;

// At 25 frames a second, a.mpg's 50 frames last 2 s. The clip's index is checked across three runs
// through the cumulative count of Index_Init calls in the board journal, which keeps growing
// across restarts.
TEST_F(BoardPlayout, PlayIsIndexedBufferedAndCompletedAndTheIndexIsReused)
{
    MakeClips();
    StartServer();
    Send("C 1 1 101 Queue Level=Play; Filename=X:\\a.mpg;");
    EXPECT_NE(WaitFor("R1 1 1 101 Started buffering a.mpg"), "");
    EXPECT_NE(WaitFor("R1 1 1 101 Successfully completed buffering a.mpg"), "");
    ASSERT_NE(WaitFor("R1 1 1 101 Started playing a.mpg"), "");
    // The clock starts only once play has started, so buffering and index building are not
    // counted.
    const auto started = Clock::now();
    ASSERT_NE(WaitFor("R2 1 1 101 Play Successfully Completed a.mpg"), "");
    // 50 frames at 40 ms each are 2000 ms; the bounds leave room for reply latency.
    EXPECT_GT(Ms(started), 1700);
    EXPECT_LT(Ms(started), 4000);
    EXPECT_TRUE(m_Server.FileExists("clips/a.stx"));
    StopServer();
    ExpectNoHandleLeft();
    EXPECT_EQ(JournalCount("StradisDecoderSettings_Index_Init"), 2) << "loaded (none yet), then built";

    // Next run: the index is loaded, not built.
    m_Seen.clear();
    // Same server folder and journal: the counts below include the first run's two calls.
    StartServer();
    Send("C 1 2 102 Queue Level=Play; Filename=X:\\a.mpg;");
    ASSERT_NE(WaitFor("R2 1 2 102 Play Successfully Completed a.mpg"), "");
    EXPECT_EQ(JournalCount("StradisDecoderSettings_Index_Init"), 3);

    // A changed clip refuses its old index and gets a new one.
    ASSERT_TRUE(testsupport::MakeStationMpeg(Clips() + "/a.mpg", 60, 12));
    Send("C 1 3 103 Queue Level=Play; Filename=X:\\a.mpg;");
    const auto again = Clock::now();
    ASSERT_NE(WaitFor("R2 1 3 103 Play Successfully Completed a.mpg"), "");
    // 60 frames at 40 ms are 2400 ms.
    EXPECT_GT(Ms(again), 2200) << "60 frames now";
    // Two more calls: the stale index is loaded and refused, then a new one is built.
    EXPECT_EQ(JournalCount("StradisDecoderSettings_Index_Init"), 5);
    StopServer();
    ExpectNoHandleLeft();
}

TEST_F(BoardPlayout, TwoClipsPlayBackToBackWithNoFrameOfGap)
{
    MakeClips();
    StartServer();
    Send("C 1 1 201 Queue Level=Play; Filename=X:\\a.mpg;");
    Send("C 1 2 202 Queue Level=Play; Filename=X:\\b.mpg;");
    ASSERT_NE(WaitFor("R1 1 1 201 Started playing a.mpg"), "");
    // b finishes buffering while a is still on air, so it is ready to follow without a gap.
    EXPECT_NE(WaitFor("R1 1 2 202 Successfully completed buffering b.mpg"), "");
    ASSERT_NE(WaitFor("R2 1 1 201 Play Successfully Completed a.mpg"), "");
    EXPECT_NE(WaitFor("R1 1 2 202 Started playing b.mpg"), "");
    ASSERT_NE(WaitFor("R2 1 2 202 Play Successfully Completed b.mpg"), "");
    StopServer();
    ExpectNoHandleLeft();

    const auto t = Timeline();
    // 50 frames of a, 40 of b, then one BLACK slot: 91 lines.
    ASSERT_EQ(t.size(), 91u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(t[size_t(i)].first, "a.mpg:" + std::to_string(i));
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(t[size_t(50 + i)].first, "b.mpg:" + std::to_string(i));
    EXPECT_EQ(t[90].first, "BLACK");
    // 400000 units of 100 ns are 40 ms, one frame slot at 25 frames a second.
    EXPECT_EQ(t[50].second - t[49].second, 400000) << "b's first frame fills the slot after a's last";
}

// long.mpg has 100 frames (4 s). A seek to 2000 ms lands on frame 50 and leaves 2000 ms; a seek to
// 600 ms lands on frame 15 and leaves 3400 ms.
TEST_F(BoardPlayout, PauseResumeSeekAndStopAllOperations)
{
    MakeClips();
    StartServer();
    Send("C 1 1 301 Queue Level=Play; Filename=X:\\long.mpg; PauseAtStart;");
    ASSERT_NE(WaitFor("R1 1 1 301 Started playing long.mpg"), "");
    // 30-frame groups: forward 20 frames past an entry point, then back.
    Send("C 1 1 301 Seek MSFromStart=2000;");
    ASSERT_NE(WaitFor("R2 1 1 301 Seek Successfully completed."), "");
    EXPECT_EQ(LeftMs(WaitFor("R3 1 1 301 Time Left:", 5000)), 2000);
    Send("C 1 1 301 Seek MSFromStart=600;");
    ASSERT_NE(WaitFor("R2 1 1 301 Seek Successfully completed."), "");
    EXPECT_EQ(LeftMs(WaitFor("R3 1 1 301 Time Left:", 5000)), 3400);
    // Still paused after the seeks, so half a second passes without the clip ending.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(Seen("Play Successfully Completed"));
    Send("C 1 1 301 Pause Restart;");
    ASSERT_NE(WaitFor("R2 1 1 301 Unpaused."), "");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Send("C 1 1 301 Pause Pause;");
    ASSERT_NE(WaitFor("R2 1 1 301 Paused."), "");
    const int64_t left = LeftMs(WaitFor("R3 1 1 301 Time Left:", 5000));
    // 3400 ms minus about 500 ms of play leaves about 2900 ms.
    EXPECT_GT(left, 2500);
    EXPECT_LT(left, 3300);
    Send("C 1 2 302 StopAllOperations");
    ASSERT_NE(WaitFor("R2 1 2 302 Success. Stopped Current Play."), "");
    EXPECT_NE(WaitFor("R0 1 1 301 Stopped Play because of StopAllOperations.", 3000), "");
    StopServer();
    ExpectNoHandleLeft();
    // Play resumed at frame 15 exactly: 15 went to air, the frames before it did not.
    bool at15 = false, at14 = false;
    for (const auto& line : Timeline())
    {
        at15 = at15 || line.first == "long.mpg:15";
        at14 = at14 || line.first == "long.mpg:14";
    }
    EXPECT_TRUE(at15);
    EXPECT_FALSE(at14);
}

// PlayFromTime=3000 starts long.mpg at frame 75, leaving 25 frames (1 s).
TEST_F(BoardPlayout, PlayFromPlayToAndLastFrameHold)
{
    MakeClips();
    StartServer();
    Send("C 1 1 401 Queue Level=Play; Filename=X:\\long.mpg; PlayFromTime=3000;");
    ASSERT_NE(WaitFor("R1 1 1 401 Started playing long.mpg"), "");
    auto t0 = Clock::now();
    ASSERT_NE(WaitFor("R2 1 1 401 Play Successfully Completed long.mpg"), "");
    EXPECT_GT(Ms(t0), 700);
    EXPECT_LT(Ms(t0), 2000);

    Send("C 1 2 402 Queue Level=Play; Filename=X:\\a.mpg; PlayToTime=1000;");
    ASSERT_NE(WaitFor("R1 1 2 402 Started playing a.mpg"), "");
    t0 = Clock::now();
    // PlayToTime=1000 cuts a.mpg after 25 of its 50 frames, so the reply is a stop rather than a
    // completion.
    ASSERT_NE(WaitFor("R2 1 2 402 Successfully stopped the current play."), "");
    EXPECT_GT(Ms(t0), 800);
    EXPECT_LT(Ms(t0), 1800);

    Send("C 1 3 403 Queue Level=Play; Filename=X:\\b.mpg; KeepLastFrameAfterPlayCompletes;");
    ASSERT_NE(WaitFor("R2 1 3 403 Play Successfully Completed b.mpg"), "");
    Send("C 1 4 404 ClearLastFrame");
    EXPECT_NE(WaitFor("R2 1 4 404 Success. Cleared Last Frame."), "");
    StopServer();
    ExpectNoHandleLeft();
    const auto t = Timeline();
    ASSERT_GE(t.size(), 3u);
    // The first slot on air is frame 75, so no earlier frame of long.mpg aired.
    EXPECT_EQ(t.front().first, "long.mpg:75");
    bool held = false;
    for (size_t i = 1; i < t.size(); ++i)
        held = held || (t[i].first == "HOLD" && t[i - 1].first == "b.mpg:39");
    EXPECT_TRUE(held) << "b's last frame stays on the output";
}

TEST_F(BoardPlayout, InjectedCueFailureSendsTheNoticeThenTheError)
{
    MakeClips();
    StartServer("CARDOVELLINE_BOARD_FAULTS", "File_Command:2:0:57");
    Send("C 1 1 501 Queue Level=Play; Filename=X:\\a.mpg;");
    // The recovery notice (R4) must come before the final error (R0) for the same request.
    EXPECT_NE(WaitFor("R4 1 1 501 Buffer - Attempting recovery from Cue First Frame failure."), "");
    EXPECT_NE(WaitFor("R0 1 1 501 Error. Failed to cue first frame. For filename a.mpg"), "");
    Send("C 1 2 502 NOOP");
    // An answer to the NOOP shows the server still serves commands after the failed cue.
    EXPECT_NE(WaitFor("R2 1 2 502"), "");
    StopServer();
    ExpectNoHandleLeft();
}

TEST_F(BoardPlayout, WithoutTheLibraryTheBoardFailsAndTheServerRuns)
{
    MakeClips();
    std::filesystem::create_directory(m_Server.Path("nolib"));
    // The library folder is an empty directory, so the board library cannot be loaded.
    StartServer("CARDOVELLINE_LIB_DIR", m_Server.Path("nolib"));
    Send("C 1 1 601 Queue Level=Play; Filename=X:\\a.mpg;");
    // This wait is given a longer 60 s bound.
    EXPECT_NE(WaitFor("R0 1 1 601 Error. Unable to create Stradis Decoder. For filename a.mpg", 60000), "");
    Send("C 1 2 602 NOOP");
    EXPECT_NE(WaitFor("R2 1 2 602"), "");
    // No handle balance is checked here, since the library never ran; StopServer still expects
    // exit code 0.
    StopServer();
}
} // namespace
