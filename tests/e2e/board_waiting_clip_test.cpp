// The decoder board with one clip on air and the next waiting behind it on
// the board, end to end over TCP against the real binary and the emulated
// board with a real board's habits (a "done" lingers after a STOP, the index
// answers FINDMODE_NEXT with the following entry point). Every command acts
// only on the file it names; a stale "done" is never an end; a file queued
// just after the board ended the one before still airs; a play that stops
// advancing ends; the index of a large clip builds off the tick.
#include "board_playout_fixture.h"

#include <sstream>
#include <sys/stat.h>

namespace
{
using namespace boardtest;

class BoardWaitingClip : public BoardPlayout
{
protected:
    void QueueAAndB()
    {
        Send("C 1 1 201 Queue Level=Play; Filename=X:\\a.mpg;");
        Send("C 1 2 202 Queue Level=Play; Filename=X:\\b.mpg;");
        ASSERT_NE(WaitFor("R1 1 1 201 Started playing a.mpg"), "");
        ASSERT_NE(WaitFor("R1 1 2 202 Successfully completed buffering b.mpg"), "");
    }
    // Lines of the replies that begin with `prefix`.
    int RepliesStartingWith(const std::string& prefix) const
    {
        int n = 0;
        for (const auto& l : m_Seen)
            n += l.rfind(prefix, 0) == 0;
        return n;
    }
};

// (i) The clip on air is stopped: the waiting one airs in full and ends once, at its real end.
TEST_F(BoardWaitingClip, StoppingTheClipOnAirLetsTheWaitingClipAirInFull)
{
    MakeClips();
    StartServer();
    QueueAAndB();
    Send("C 1 1 201 StopQueueEntry Filename=X:\\a.mpg;");
    ASSERT_NE(WaitFor("R0 1 1 201 Aborted Playing due to StopQueueEntry command."), "");
    ASSERT_NE(WaitFor("R1 1 2 202 Started playing b.mpg"), "");
    const auto started = Clock::now();
    ASSERT_NE(WaitFor("R2 1 2 202 Play Successfully Completed b.mpg"), "");
    EXPECT_GT(Ms(started), 1300) << "b's 40 frames take 1.6 s";
    Send("C 1 3 203 NOOP");
    ASSERT_NE(WaitFor("R2 1 3 203"), "");
    EXPECT_EQ(RepliesContaining("Play Successfully Completed b.mpg"), 1);
    StopServer();
    ExpectNoHandleLeft();
    EXPECT_EQ(FramesOf("b.mpg"), Range(40));
}

// (ii, iii) A pause and a seek for the waiting clip are refused; the clip on
// air plays on, every frame in order, and then the waiting one plays.
TEST_F(BoardWaitingClip, PauseAndSeekForTheWaitingClipNeverReachTheClipOnAir)
{
    MakeClips();
    StartServer();
    QueueAAndB();
    Send("C 1 2 202 Pause Pause;");
    ASSERT_NE(WaitFor("R0 1 2 202 Error. No file currently playing."), "");
    Send("C 1 2 202 Seek MSFromStart=400;");
    ASSERT_NE(WaitFor("R0 1 2 202 Error. No file currently playing."), "");
    ASSERT_NE(WaitFor("R2 1 1 201 Play Successfully Completed a.mpg"), "");
    ASSERT_NE(WaitFor("R2 1 2 202 Play Successfully Completed b.mpg"), "");
    EXPECT_FALSE(Seen("R2 1 2 202 Paused."));
    EXPECT_FALSE(Seen("R2 1 2 202 Seek Successfully completed."));
    StopServer();
    ExpectNoHandleLeft();
    EXPECT_EQ(FramesOf("a.mpg"), Range(50)) << "a's frames contiguous";
    EXPECT_EQ(FramesOf("b.mpg"), Range(40));
}

// (iv) A 400 MB clip queued behind the one on air: its index builds on a
// worker while commands are answered within a tick; stopping its entry stops the build.
TEST_F(BoardWaitingClip, TheIndexOfALargeQueuedClipBuildsOffTheTickAndStopsWithItsEntry)
{
    MakeClips();
    const std::string seed = Clips() + "/seed.mpg";
    ASSERT_TRUE(testsupport::MakeBroadcastMpeg(seed, 10));
    ASSERT_TRUE(testsupport::Ffmpeg("-stream_loop 59 -i '" + seed + "' -c copy -f vob '" + Clips() + "/big.mpg'"));
    std::filesystem::remove(seed);
    ASSERT_GT(std::filesystem::file_size(Clips() + "/big.mpg"), 400u * 1000 * 1000);
    // A disk of a real station's speed: the build takes a few seconds even from the page cache.
    StartServer({{"CARDOVELLINE_BOARD_INDEX_MS_PER_PERCENT", "40"}});
    Send("C 1 1 101 Queue Level=Play; Filename=X:\\long.mpg;");
    ASSERT_NE(WaitFor("R1 1 1 101 Started playing long.mpg"), "");
    Send("C 1 2 102 Queue Level=Play; Filename=X:\\big.mpg;");
    ASSERT_NE(WaitFor("R1 1 2 102 Started buffering big.mpg"), "");
    ASSERT_TRUE(m_Server.WaitFor([&] { return TechLogCount("Building STX file for filename big.mpg") > 0; }, 5000));

    int64_t longest = 0;
    for (int i = 0; i < 40; ++i)
    {
        const std::string id = std::to_string(900 + i);
        const auto sent = Clock::now();
        Send("C 1 9 " + id + " NOOP");
        ASSERT_NE(WaitFor("R2 1 9 " + id + " Success. NOOP.", 5000), "");
        longest = std::max<int64_t>(longest, Ms(sent));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_LT(longest, 100) << "longest NOOP answer while the index builds";
    EXPECT_FALSE(m_Server.FileExists("clips/big.stx")) << "the build was still running";
    EXPECT_TRUE(Seen("R1 1 1 101 Started playing long.mpg"));

    Send("C 1 2 102 StopQueueEntry Filename=X:\\big.mpg;");
    ASSERT_NE(WaitFor("R0 1 2 102 Aborted Buffering due to StopQueueEntry command."), "");
    // The engine names the clip through the folder it holds open, so the
    // index's folder may be given as that descriptor's path.
    const auto buildStopped = [&] {
        std::istringstream journal(m_Server.ReadText("board.journal"));
        for (std::string line; std::getline(journal, line);)
            if (line.find(", 2, callback, ") != std::string::npos && line.find("/big.stx) = -1") != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(m_Server.WaitFor(buildStopped, 5000)) << "the build stopped";
    Send("C 1 3 103 NOOP");
    ASSERT_NE(WaitFor("R2 1 3 103", 2000), "");
    StopServer();
    EXPECT_FALSE(m_Server.FileExists("clips/big.stx"));
    ExpectNoHandleLeft();
}

// The board ends a, and b is queued behind the ended a a moment later (the
// board's clock jumps past a's end as b is queued): b still airs in full, and
// the request behind it plays too.
TEST_F(BoardWaitingClip, AClipQueuedJustAfterTheBoardEndedTheOneBeforeStillAirs)
{
    MakeClips();
    ASSERT_TRUE(testsupport::MakeStationMpeg(Clips() + "/c.mpg", 20, 12));
    StartServer({{"CARDOVELLINE_BOARD_CLOCK_JUMPS", "File_Queue:2:3000"}});
    Send("C 1 1 201 Queue Level=Play; Filename=X:\\a.mpg;");
    Send("C 1 2 202 Queue Level=Play; Filename=X:\\b.mpg;");
    Send("C 1 3 203 Queue Level=Play; Filename=X:\\c.mpg;");
    ASSERT_NE(WaitFor("R2 1 1 201 Play Successfully Completed a.mpg"), "");
    ASSERT_NE(WaitFor("R1 1 2 202 Started playing b.mpg"), "");
    ASSERT_NE(WaitFor("R2 1 2 202 Play Successfully Completed b.mpg", 10000), "");
    ASSERT_NE(WaitFor("R2 1 3 203 Play Successfully Completed c.mpg", 10000), "");
    StopServer();
    EXPECT_EQ(TechLogCount("File Bufferred with back to back queueing b.mpg"), 1) << "b waited behind a";
    EXPECT_EQ(FramesOf("b.mpg"), Range(40));
    EXPECT_EQ(FramesOf("c.mpg"), Range(20));
    ExpectNoHandleLeft();
}

// A board that stops advancing: one R0 with the cause within the bound, and the next clip plays.
TEST_F(BoardWaitingClip, APlayThatStopsAdvancingEndsInOneErrorAndTheNextClipPlays)
{
    MakeClips();
    StartServer({{"CARDOVELLINE_BOARD_STALL_QUEUED", "1"}});
    Send("C 1 1 201 Queue Level=Play; Filename=X:\\a.mpg;");
    Send("C 1 2 202 Queue Level=Play; Filename=X:\\b.mpg;");
    ASSERT_NE(WaitFor("R1 1 1 201 Started playing a.mpg"), "");
    const auto started = Clock::now();
    ASSERT_NE(WaitFor("R0 1 1 201 Error. The board stopped advancing at frame 0. For filename a.mpg", 15000), "");
    EXPECT_GE(Ms(started), 5000) << "the frame stood still for the 5 s bound";
    EXPECT_LT(Ms(started), 8000);
    ASSERT_NE(WaitFor("R2 1 2 202 Play Successfully Completed b.mpg"), "");
    EXPECT_EQ(RepliesStartingWith("R0 1 1 201"), 1);
    EXPECT_FALSE(Seen("R2 1 1 201 Play Successfully Completed"));
    StopServer();
    EXPECT_EQ(FramesOf("b.mpg"), Range(40));
    ExpectNoHandleLeft();
}

// An entry only to be buffered waits while a clip plays, without being
// buffered again on every tick; it is buffered once the board is free.
TEST_F(BoardWaitingClip, ABufferOnlyEntryWaitsQuietlyWhileAClipPlays)
{
    MakeClips();
    StartServer();
    Send("C 1 1 101 Queue Level=Play; Filename=X:\\long.mpg;");
    ASSERT_NE(WaitFor("R1 1 1 101 Started playing long.mpg"), "");
    Send("C 1 2 102 Queue Level=Buffer; Filename=X:\\b.mpg;");
    ASSERT_NE(WaitFor("R1 1 2 102 Started buffering b.mpg"), "");
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_LE(TechLogCount("Starting buffer init b.mpg"), 2) << "not once a tick";
    EXPECT_FALSE(Seen("Successfully completed buffering b.mpg"));
    ASSERT_NE(WaitFor("R2 1 1 101 Play Successfully Completed long.mpg"), "");
    EXPECT_NE(WaitFor("R2 1 2 102 Successfully completed buffering b.mpg"), "");
    StopServer();
    ExpectNoHandleLeft();
}
} // namespace

namespace
{
using namespace boardtest;

// The first frame of each run of consecutive frames of `clip` on air.
std::vector<int> RunStarts(const std::vector<int>& frames)
{
    std::vector<int> starts;
    for (size_t i = 0; i < frames.size(); ++i)
        if (i == 0 || frames[i] != frames[i - 1] + 1)
            starts.push_back(frames[i]);
    return starts;
}

// The board's index answers FINDMODE_NEXT with the entry point after the
// frame: seeks forward and backward still put the exact frame on air, in
// 30- and 12-frame groups of pictures.
TEST_F(BoardPlayout, SeeksPutTheExactFrameOnAirInLongAndShortGroupsOfPictures)
{
    MakeClips();
    StartServer();
    struct Clip
    {
        const char* name;
        const char* request;
        int forwardMs, forwardFrame, backwardMs, backwardFrame;
    } clips[] = {
        {"long.mpg", "1 1 301", 2000, 50, 600, 15}, // 30-frame groups: entry points at 30 and 60
        {"a.mpg", "1 2 302", 1400, 35, 300, 7},     // 12-frame groups: entry points at 24 and 36
    };
    for (const Clip& c : clips)
    {
        const std::string req = c.request;
        Send("C " + req + " Queue Level=Play; Filename=X:\\" + c.name + "; PauseAtStart;");
        ASSERT_NE(WaitFor("R1 " + req + " Started playing " + c.name), "");
        for (int ms : {c.forwardMs, c.backwardMs})
        {
            m_Seen.clear();
            Send("C " + req + " Seek MSFromStart=" + std::to_string(ms) + ";");
            ASSERT_NE(WaitFor("R2 " + req + " Seek Successfully completed."), "") << c.name << " " << ms;
            Send("C " + req + " Pause Restart;");
            ASSERT_NE(WaitFor("R2 " + req + " Unpaused."), "");
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            Send("C " + req + " Pause Pause;");
            ASSERT_NE(WaitFor("R2 " + req + " Paused."), "");
        }
        Send("C " + req + " StopQueueEntry Filename=X:\\" + c.name + ";");
        ASSERT_NE(WaitFor("R0 " + req + " Aborted Playing"), "");
    }
    StopServer();
    for (const Clip& c : clips)
        EXPECT_EQ(RunStarts(FramesOf(c.name)), (std::vector<int>{0, c.forwardFrame, c.backwardFrame}))
            << c.name << ": the first frame at the start, then each seek's";
    ExpectNoHandleLeft();
}
} // namespace
