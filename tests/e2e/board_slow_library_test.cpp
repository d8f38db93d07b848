// The decoder board with a library less forthcoming than the kind stand-in,
// as a real one may be: a position it cannot give for a while after the
// start, and an index build that runs on to its end whatever its progress
// callback answers. Neither ends a clip on air, holds the tick, nor lets two
// threads into the library on one handle.
#include "board_playout_fixture.h"

namespace
{
using namespace boardtest;

class BoardSlowIndex : public BoardPlayout
{
protected:
    // A 20 s clip queued to play on a board whose index build takes about
    // 10 s and runs to its end whatever it is told; returns once it builds.
    void QueueWhileTheIndexBuildsSlowly()
    {
        std::filesystem::create_directory(Clips());
        ASSERT_TRUE(testsupport::MakeStationMpeg(Clips() + "/twenty.mpg", 500, 12));
        StartServer(
            {{"CARDOVELLINE_BOARD_INDEX_MS_PER_PERCENT", "100"}, {"CARDOVELLINE_BOARD_INDEX_IGNORES_STOP", "1"}});
        Send("C 1 1 101 Queue Level=Play; Filename=X:\\twenty.mpg;");
        ASSERT_NE(WaitFor("R1 1 1 101 Started buffering twenty.mpg"), "");
        ASSERT_TRUE(
            m_Server.WaitFor([&] { return TechLogCount("Building STX file for filename twenty.mpg") > 0; }, 5000));
    }
};

// The board gives no position for its first 30 polls (about 1.5 s of a 3 s
// clip): the clip plays to its end, every picture on air, and ends in R2.
TEST_F(BoardPlayout, APositionTheBoardCannotGiveYetNeverEndsTheClip)
{
    std::filesystem::create_directory(Clips());
    ASSERT_TRUE(testsupport::MakeStationMpeg(Clips() + "/three.mpg", 75, 12));
    StartServer({{"CARDOVELLINE_BOARD_INFO_UNAVAILABLE", "30"}});
    Send("C 1 1 201 Queue Level=Play; Filename=X:\\three.mpg;");
    ASSERT_NE(WaitFor("R1 1 1 201 Started playing three.mpg"), "");
    ASSERT_NE(WaitFor("R2 1 1 201 Play Successfully Completed three.mpg", 10000), "");
    EXPECT_EQ(RepliesContaining("R0 1 1 201"), 0);
    StopServer();
    EXPECT_GE(TechLogCount("Info.nFrame: -1 Info.nDisplayedFrameIndex: -1"), 30) << "the board kept its position back";
    EXPECT_EQ(FramesOf("three.mpg"), Range(75));
    ExpectNoHandleLeft();
}

// Clips shorter than the time the board keeps its position back, queued back
// to back: the board passes from one to the next by itself and plays each to
// its end before any position comes. Every clip aired, so every one ends in
// R2, each once, and every picture of each went out in order.
TEST_F(BoardPlayout, ShortClipsBackToBackWhileTheBoardGivesNoPositionAllEndInR2)
{
    constexpr int kClips = 5, kFrames = 15; // 0.6 s each
    std::filesystem::create_directory(Clips());
    for (int i = 0; i < kClips; ++i)
        ASSERT_TRUE(testsupport::MakeStationMpeg(Clips() + "/s" + std::to_string(i) + ".mpg", kFrames, 12));
    StartServer({{"CARDOVELLINE_BOARD_INFO_UNAVAILABLE", "30"}});
    for (int i = 0; i < kClips; ++i)
        Send("C 1 " + std::to_string(i + 1) + " " + std::to_string(301 + i) + " Queue Level=Play; Filename=X:\\s" +
             std::to_string(i) + ".mpg;");
    for (int i = 0; i < kClips; ++i)
    {
        const std::string id = "1 " + std::to_string(i + 1) + " " + std::to_string(301 + i);
        const std::string name = "s" + std::to_string(i) + ".mpg";
        ASSERT_NE(WaitFor("R2 " + id + " Play Successfully Completed " + name, 20000), "")
            << "R0s: " << RepliesContaining("R0 ");
    }
    Send("C 1 9 399 NOOP");
    ASSERT_NE(WaitFor("R2 1 9 399"), "");
    EXPECT_EQ(RepliesContaining("R0 "), 0);
    EXPECT_EQ(RepliesContaining("Play Successfully Completed"), kClips) << "one final reply each";
    StopServer();
    for (int i = 0; i < kClips; ++i)
        EXPECT_EQ(FramesOf("s" + std::to_string(i) + ".mpg"), Range(kFrames)) << "clip " << i;
    ExpectNoHandleLeft();
}

// A 20 s clip whose index builds slowly on a library that ignores "stop":
// the stop of its entry answers at once, the tick answers every NOOP
// meanwhile, the library builds on and stores the ".stx", and once it has
// returned the file is closed on the board, then its settings deleted;
// SIGTERM then ends the server in order.
TEST_F(BoardSlowIndex, AnIndexBuildThatIgnoresStopNeverHoldsTheTick)
{
    QueueWhileTheIndexBuildsSlowly();
    // A few ticks with the build running: they leave its settings handle alone.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    const auto stopSent = Clock::now();
    Send("C 1 1 101 StopQueueEntry Filename=X:\\twenty.mpg;");
    ASSERT_NE(WaitFor("R0 1 1 101 Aborted Buffering due to StopQueueEntry command.", 5000), "");
    EXPECT_LT(Ms(stopSent), 250) << "the stop answered at once";

    // In the journal's order: the build that stored twenty.stx returned, then
    // File_Close of the settings it ran on, then the delete of those settings.
    const auto closedThenDeletedAfterBuild = [&] {
        const std::string init = "StradisDecoderSettings_Index_Init(";
        std::istringstream in(m_Server.ReadText("board.journal"));
        std::string settings;
        bool closed = false;
        for (std::string l; std::getline(in, l);)
        {
            if (l.rfind(init, 0) == 0 && l.ends_with("/twenty.stx) = 0"))
                settings = l.substr(init.size(), l.find(',') - init.size());
            else if (!settings.empty() && l.rfind("StradisDecoder_File_Close(", 0) == 0 &&
                     l.ends_with(", " + settings + ") = 0"))
                closed = true;
            else if (closed && l == "StradisDecoderSettings_Delete(" + settings + ") = 0")
                return true;
        }
        return false;
    };
    int64_t longest = 0;
    int noops = 0;
    while (!closedThenDeletedAfterBuild() && Ms(stopSent) < 60000)
    {
        const std::string id = std::to_string(1000 + noops++);
        const auto sent = Clock::now();
        Send("C 1 9 " + id + " NOOP");
        ASSERT_NE(WaitFor("R2 1 9 " + id + " Success. NOOP.", 5000), "");
        longest = std::max<int64_t>(longest, Ms(sent));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(m_Server.FileExists("clips/twenty.stx"))
        << "the library built on to its end\n" << m_Server.ReadText("board.journal");
    EXPECT_TRUE(closedThenDeletedAfterBuild()) << m_Server.ReadText("board.journal");
    EXPECT_GE(noops, 20) << "the build ran on for seconds after the stop";
    EXPECT_LT(longest, 250) << "longest NOOP answer while the library built on";
    EXPECT_EQ(JournalCount("StradisDecoder_File_Close"), JournalCount("StradisDecoder_File_Open"));
    EXPECT_EQ(JournalCount("StradisDecoder_File_Open"), 1);
    EXPECT_EQ(TechLogCount("CStradisGraph::CloseDroppedFiles: StradisDecoder_File_Close Filename: twenty.mpg Success"),
              1);
    Send("C 1 3 103 NOOP");
    ASSERT_NE(WaitFor("R2 1 3 103", 2000), "");
    StopServer();
    ExpectNoHandleLeft();
}

// SIGTERM while such a build runs: shutdown waits for it within its own bound
// (5 s), then ends in order without it, the board closed, exit code 0.
TEST_F(BoardSlowIndex, ShutdownWaitsForABuildThatIgnoresStopOnlyWithinItsBound)
{
    QueueWhileTheIndexBuildsSlowly();
    const auto stopped = Clock::now();
    m_pClient.reset();
    EXPECT_EQ(m_Server.Stop(), 0);
    EXPECT_GE(Ms(stopped), 4500) << "shutdown waited for the build";
    EXPECT_LT(Ms(stopped), 8000) << "within its bound";
    EXPECT_NE(m_Server.Stderr().find("a board index job did not end in time"), std::string::npos);
    ExpectBoardNeverRefused();
    EXPECT_EQ(TechLogCount("A board index job did not end within 5000 ms"), 1);
    EXPECT_EQ(JournalCount("StradisDecoder_Create"), JournalCount("StradisDecoder_Delete")) << "the board closed";
    EXPECT_FALSE(m_Server.FileExists("clips/twenty.stx"));
}
} // namespace
