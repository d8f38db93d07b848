// The board engine against the emulated board, with the board's clock and the
// process clock both driven by the test: buffering with its index, play to the
// end, back to back with no lost frame, seek, the time rules, clean-up that
// leaves the clip on air alone, the failure texts and the level conversions.
#include "board_controls.h"

#include "common/graph_type.h"
#include "queue/queue_entry.h"
#include "engines/board/stradis_graph.h"
#include "engines/board/stradis_library.h"
#include "engines/media_info/audio_file_header.h"
#include "engines/media_info/index_progress.h"
#include "engines/media_info/stradis_index_location.h"
#include "support/manual_clock.h"
#include "support/media_clips.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr int64_t kFrame100ns = 400000; // one frame at 25 fps

class StradisGraphTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_pClips = new testsupport::TempDir;
        ASSERT_TRUE(testsupport::MakeStationMpeg(*s_pClips / "a.mpg", 50, 12));
        ASSERT_TRUE(testsupport::MakeStationMpeg(*s_pClips / "b.mpg", 40, 12));
        ASSERT_TRUE(testsupport::MakeStationMpeg(*s_pClips / "long_gop.mpg", 100, 30));
    }
    static void TearDownTestSuite()
    {
        delete s_pClips;
        s_pClips = nullptr;
    }

    void SetUp() override
    {
        ::setenv("CARDOVELLINE_VIRTUAL_OUTPUT", m_Out.Path().c_str(), 1);
        SetStradisHost(&m_Host);
        FreshBoard();
        ASSERT_NE(CStradisGraph::m_hStradisDecoder, 0u);
        CStradisGraph::m_bFileDone = false;
        CStradisGraph::m_n64IgnoreCompletesUntilAfterMS = 0;
    }
    void TearDown() override
    {
        m_Entries.clear();
        // Index jobs dropped while they ran end on their own thread.
        EXPECT_TRUE(CStradisGraph::FinishDroppedIndexJobs(10000));
        EXPECT_EQ(m_Board.HandleConflicts(), m_nExpectedHandleConflicts)
            << "calls of two threads on one handle at once";
        CStradisGraph board;
        board.GlobalDeInit();
        EXPECT_EQ(m_Board.OpenFileDeletes(), m_nExpectedOpenFileDeletes)
            << "settings deleted while their file was open on the board";
        SetStradisHost(nullptr);
        ::unsetenv("CARDOVELLINE_VIRTUAL_OUTPUT");
    }

    // A board as at start-up, on the manual clock, opened by the engine.
    void FreshBoard()
    {
        m_Board.Reset(1);
        m_Board.ManualClock(true);
        CStradisGraph board;
        board.GlobalDeInit();
        board.GlobalInit();
    }
    // An entry for a clip of the shared clips folder, or of `folder` when one is given.
    CQueue* NewEntry(const std::string& file, eQueueLevel level = QL_PLAY, const std::string& folder = "")
    {
        auto e = std::make_unique<CQueue>();
        e->m_strFilename = file;
        e->m_strPath = (folder.empty() ? s_pClips->Path() : folder) + "/";
        e->m_eQueueLevelDesired = level;
        e->m_eQueueStatus = QST_BUFFER_INIT_RETRY;
        e->m_n64BufferStartTicks = ++m_nRun;
        e->GetGraph(2);
        m_Entries.push_back(std::move(e));
        return m_Entries.back().get();
    }
    // An entry for a copy of the 4 s clip under this test's own folder, whose index is yet to be built.
    CQueue* NewEntryForUnindexedCopy(const std::string& name)
    {
        testsupport::WriteFile(m_Out / (name + ".mpg"), testsupport::ReadFile(*s_pClips / "long_gop.mpg"));
        return NewEntry(name + ".mpg", QL_PLAY, m_Out.Path());
    }
    // Waits (bounded) until the index job of `file` has begun to build (the load came first).
    bool BuildStarted(const std::string& file)
    {
        const std::string building = "Building STX file for filename " + file;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!m_Host.Logged(building) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return m_Host.Logged(building);
    }
    // Deletes an entry with its engine, as the queue does.
    void DeleteEntry(CQueue* e)
    {
        std::erase_if(m_Entries, [e](const std::unique_ptr<CQueue>& p) { return p.get() == e; });
    }
    static CStradisGraph* Engine(CQueue* e) { return static_cast<CStradisGraph*>(e->ExistingGraph()); }
    // Buffer calls until the engine stops asking for another tick (bounded);
    // a call that waits for the index worker does not count as an attempt.
    bool BufferToEnd(CQueue* e, std::string& error, int maxTicks = 250)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (int i = 0; i < maxTicks && std::chrono::steady_clock::now() < deadline;)
        {
            error.clear();
            const bool ok = e->ExistingGraph()->Buffer(e, e->m_strPath + e->m_strFilename, &error);
            if (ok || e->m_eQueueStatus != QST_BUFFER_INIT_RETRY)
                return ok;
            if (Engine(e)->IndexPending())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            else
                ++i;
        }
        return false;
    }
    void StartPlay(CQueue* e)
    {
        std::string error;
        ASSERT_TRUE(BufferToEnd(e, error)) << error;
        ASSERT_EQ(e->m_eQueueStatus, QST_BUFFERED);
        m_Host.pPlaying = e;
        ASSERT_TRUE(e->ExistingGraph()->Play(e, &error)) << error;
        ASSERT_EQ(e->m_eQueueStatus, QST_PLAYING);
    }
    // Advances both clocks and polls the entry once.
    bool Poll(CQueue* e, int64_t ms, std::string* error = nullptr)
    {
        m_Board.AdvanceMs(ms);
        m_Clock.Advance(ms);
        std::string text;
        return e->ExistingGraph()->Play(e, error ? error : &text);
    }
    void Cleanup(CQueue* e)
    {
        CQueue* slot = e;
        e->ExistingGraph()->CleanupPlay(&slot, "test");
        EXPECT_EQ(slot, nullptr);
        if (m_Host.pPlaying == e)
            m_Host.pPlaying = nullptr;
    }
    std::vector<std::string> Timeline()
    {
        std::vector<std::string> what;
        std::istringstream in(testsupport::ReadFile(m_Out / "Stradis Board 1.frames"));
        for (std::string line; std::getline(in, line);)
            what.push_back(line.substr(line.rfind(' ') + 1));
        return what;
    }
    // Every frame of a (50) and of b (40) in order without a gap, then black.
    static std::vector<std::string> AThenBThenBlack()
    {
        std::vector<std::string> expected;
        for (int i = 0; i < 50; ++i)
            expected.push_back("a.mpg:" + std::to_string(i));
        for (int i = 0; i < 40; ++i)
            expected.push_back("b.mpg:" + std::to_string(i));
        expected.push_back("BLACK");
        return expected;
    }

    static testsupport::TempDir* s_pClips;
    testsupport::TempDir m_Out;
    testsupport::ManualClock m_Clock{1000000, 1700000000};
    BoardControls m_Board;
    RecordingStradisHost m_Host;
    std::vector<std::unique_ptr<CQueue>> m_Entries;
    int64_t m_nRun = 0;
    int32_t m_nExpectedHandleConflicts = 0;
    int32_t m_nExpectedOpenFileDeletes = 0;
};
testsupport::TempDir* StradisGraphTest::s_pClips = nullptr;

TEST_F(StradisGraphTest, BuffersWithAnIndexPlaysToTheEndAndReleasesEverything)
{
    CQueue* e = NewEntry("a.mpg");
    StartPlay(e);
    EXPECT_EQ(e->m_n64LengthIn100NanoSeconds, 50 * kFrame100ns);
    struct stat st;
    EXPECT_EQ(::stat((*s_pClips / "a.stx").c_str(), &st), 0) << "index written beside the clip";
    EXPECT_TRUE(m_Host.Logged("Loading STX file for filename a.mpg"));
    EXPECT_TRUE(m_Host.Logged("File Buffered a.mpg"));

    ASSERT_TRUE(Poll(e, 1000));
    EXPECT_EQ(e->m_n64CurrentFrame, 25);
    EXPECT_EQ(e->m_n64CurrentTimeIn100NanoSeconds, 25 * kFrame100ns);
    ASSERT_TRUE(Poll(e, 1100));
    EXPECT_EQ(e->m_eQueueStatus, QST_PLAYED);
    Cleanup(e);
    EXPECT_EQ(CStradisGraph::m_nPlayingQueueCount, 0);
    EXPECT_EQ(m_Board.Count("StradisDecoderSettings_Create"), m_Board.Count("StradisDecoderSettings_Delete"));

    // The second run loads the index instead of building it.
    CQueue* again = NewEntry("a.mpg");
    StartPlay(again);
    EXPECT_EQ(m_Board.Count("StradisDecoderSettings_Index_Init"), 3) << m_Board.Journal();
    Cleanup(again);
}

TEST_F(StradisGraphTest, SecondClipFollowsBackToBackWithNoFrameLost)
{
    CQueue* a = NewEntry("a.mpg");
    StartPlay(a);
    ASSERT_TRUE(Poll(a, 500));
    CQueue* b = NewEntry("b.mpg");
    std::string error;
    ASSERT_TRUE(BufferToEnd(b, error)) << error;
    EXPECT_EQ(b->m_eQueueStatus, QST_PLAYING) << "queued behind the clip on air";
    EXPECT_EQ(b->m_n64LengthIn100NanoSeconds, 40 * kFrame100ns) << "the queued clip is indexed too";
    EXPECT_EQ(m_Board.QueuedFiles(), 2);

    // Polls every 50 ms across the end of a (2 s).
    int polls = 0;
    while (a->m_eQueueStatus == QST_PLAYING && polls++ < 60)
        ASSERT_TRUE(Poll(a, 50));
    ASSERT_EQ(a->m_eQueueStatus, QST_PLAYED);
    Cleanup(a);
    EXPECT_EQ(m_Board.State(), STRADIS_BOARD_PLAYING) << "a's clean-up leaves b on air";
    m_Host.pPlaying = b;
    ASSERT_TRUE(Poll(b, 50));
    EXPECT_GT(b->m_n64CurrentFrame, 0);
    EXPECT_LT(b->m_n64CurrentFrame, 10);
    while (b->m_eQueueStatus == QST_PLAYING && polls++ < 200)
        ASSERT_TRUE(Poll(b, 50));
    EXPECT_EQ(b->m_eQueueStatus, QST_PLAYED);
    Cleanup(b);

    EXPECT_EQ(Timeline(), AThenBThenBlack());
    EXPECT_EQ(m_Board.Count("StradisDecoderSettings_Create"), m_Board.Count("StradisDecoderSettings_Delete"));
}

// The board's index answers FINDMODE_NEXT with the entry point at or after
// the frame, as a real index does: seeks in both directions still land on
// the exact frame, in short and long groups of pictures.
TEST_F(StradisGraphTest, SeekLandsOnTheExactFrameInShortAndLongGroupsOfPictures)
{
    struct Case
    {
        int64_t ms;
        int64_t frame;
    };
    struct Clip
    {
        const char* name;
        std::vector<Case> cases;
    } clips[] = {
        {"a.mpg",
         {
             {1000, 25}, // forward, one frame past the entry point at 24
             {1400, 35}, // forward, 11 past the entry point at 24 (the next one is 36)
             {300, 7},   // backward
             {9999, 49}, // past the end: the last frame
             {700, 17},  // forward again, 5 past the entry point at 12
         }},
        {"long_gop.mpg",
         {
             {1000, 25}, // forward, 25 frames past the entry point at 0
             {3000, 75}, // forward into the third group, 15 past its entry point
             {400, 10},  // backward
             {9999, 99}, // past the end: the last frame
             {2000, 50},
         }},
    };
    for (const Clip& clip : clips)
    {
        CQueue* e = NewEntry(clip.name);
        StartPlay(e);
        CQueue* slot = e;
        std::string error;
        ASSERT_TRUE(e->ExistingGraph()->Pause(&slot, true, &error)) << error;
        for (const Case& c : clip.cases)
        {
            ASSERT_TRUE(e->ExistingGraph()->Seek(&slot, c.ms * 10000, &error)) << clip.name << " " << c.ms << " " << error;
            EXPECT_EQ(m_Board.ShownFrame(), c.frame) << clip.name << " " << c.ms;
            EXPECT_EQ(e->m_n64CurrentFrame, c.frame) << clip.name << " " << c.ms;
            // The next polls read the same position back from the board's counter.
            ASSERT_TRUE(Poll(e, 50));
            EXPECT_EQ(e->m_n64CurrentFrame, c.frame) << clip.name << " " << c.ms;
            EXPECT_EQ(e->m_eQueueStatus, QST_PAUSED) << "a reposition is not the end of the clip";
        }
        Cleanup(e);
    }
    // The frame right after the current one is one step, no reposition.
    CQueue* e = NewEntry("long_gop.mpg");
    StartPlay(e);
    CQueue* slot = e;
    std::string error;
    ASSERT_TRUE(e->ExistingGraph()->Pause(&slot, true, &error)) << error;
    ASSERT_TRUE(e->ExistingGraph()->Seek(&slot, 50 * kFrame100ns, &error));
    const int before = m_Board.Count("StradisDecoder_File_SetPosition64");
    ASSERT_TRUE(e->ExistingGraph()->Seek(&slot, 51 * kFrame100ns, &error));
    EXPECT_EQ(m_Board.ShownFrame(), 51);
    EXPECT_EQ(m_Board.Count("StradisDecoder_File_SetPosition64"), before);
    Cleanup(e);
}

TEST_F(StradisGraphTest, PlayFromStartsAtThePointAndPauseAtHoldsOnce)
{
    CQueue* e = NewEntry("long_gop.mpg");
    e->m_n64PlayFromMS = 2000;
    e->m_n64PauseAtMS = 2500;
    StartPlay(e);
    ASSERT_TRUE(Poll(e, 100));
    EXPECT_EQ(e->m_n64CurrentFrame, 52);
    for (int i = 0; i < 10 && e->m_eQueueStatus == QST_PLAYING; ++i)
        ASSERT_TRUE(Poll(e, 100));
    ASSERT_EQ(e->m_eQueueStatus, QST_PAUSED);
    CQueue* slot = e;
    std::string error;
    ASSERT_TRUE(e->ExistingGraph()->Pause(&slot, false, &error));
    ASSERT_TRUE(Poll(e, 100));
    ASSERT_TRUE(Poll(e, 100));
    EXPECT_EQ(e->m_eQueueStatus, QST_PLAYING) << "the pause point is used once";
    Cleanup(e);
}

TEST_F(StradisGraphTest, PlayToStopsAndTheStaleFinishedReportIsIgnored)
{
    m_Board.StaleDoneMs(500);
    CQueue* a = NewEntry("a.mpg");
    a->m_n64PlayToMS = 1000;
    StartPlay(a);
    CQueue* b = NewEntry("b.mpg");
    std::string error;
    ASSERT_TRUE(BufferToEnd(b, error)) << error;
    EXPECT_EQ(b->m_eQueueStatus, QST_BUFFERED) << "a cut is pending on the clip on air";
    bool stopped = false;
    m_Host.onStop = [&] {
        stopped = true;
        CQueue* slot = a;
        a->ExistingGraph()->StopCurrentPlay(&slot, &error);
        a->m_eQueueStatus = QST_PLAYED;
        Cleanup(a);
    };
    for (int i = 0; i < 30 && !stopped; ++i)
        ASSERT_TRUE(Poll(a, 50));
    ASSERT_TRUE(stopped);
    // b starts; the board's stale "done" inside the window is not b's end.
    m_Host.pPlaying = b;
    ASSERT_TRUE(b->ExistingGraph()->Play(b, &error)) << error;
    ASSERT_EQ(b->m_eQueueStatus, QST_PLAYING);
    ASSERT_TRUE(Poll(b, 50));
    EXPECT_EQ(b->m_eQueueStatus, QST_PLAYING);
    for (int i = 0; i < 40 && b->m_eQueueStatus == QST_PLAYING; ++i)
        ASSERT_TRUE(Poll(b, 50));
    EXPECT_EQ(b->m_eQueueStatus, QST_PLAYED);
    EXPECT_GE(b->m_n64CurrentFrame, 35);
    Cleanup(b);
}

// A file waiting on the board behind the one on air is not playing: a pause
// or a seek for it is refused and never reaches the clip on air.
TEST_F(StradisGraphTest, PauseAndSeekForTheWaitingFileLeaveTheFileOnAirAlone)
{
    CQueue* a = NewEntry("a.mpg");
    StartPlay(a);
    ASSERT_TRUE(Poll(a, 80));
    CQueue* b = NewEntry("b.mpg");
    std::string error;
    ASSERT_TRUE(BufferToEnd(b, error)) << error;
    ASSERT_EQ(b->m_eQueueStatus, QST_PLAYING);
    CQueue* slot = b;
    EXPECT_FALSE(b->ExistingGraph()->Pause(&slot, true, &error));
    EXPECT_EQ(error, "Error. No file currently playing.");
    EXPECT_EQ(b->m_eQueueStatus, QST_PLAYING);
    EXPECT_FALSE(b->ExistingGraph()->Seek(&slot, 10 * kFrame100ns, &error));
    EXPECT_EQ(error, "Error. No file currently playing.");
    EXPECT_EQ(m_Board.State(), STRADIS_BOARD_PLAYING);
    ASSERT_TRUE(Poll(a, 40));
    EXPECT_EQ(m_Board.ShownFrame(), 3) << "a plays on where it was";
    EXPECT_EQ(a->m_n64CurrentFrame, 3);
    Cleanup(b);
    Cleanup(a);
}

// After the clip on air is stopped the board still answers "done" for a
// while: that is not the end of the file that follows it.
TEST_F(StradisGraphTest, TheNextFileAirsInFullWhateverStoppedTheOneBeforeIt)
{
    enum class Stop
    {
        Cleanup,
        StopTime,
    };
    for (Stop how : {Stop::Cleanup, Stop::StopTime})
    {
        SCOPED_TRACE(how == Stop::Cleanup ? "cleanup" : "stop time");
        FreshBoard();
        CQueue* a = NewEntry("a.mpg");
        if (how == Stop::StopTime)
        {
            a->m_n64StopTimeMS = 36000000;
            m_Host.nTimeOfDayMs = 35999000;
        }
        StartPlay(a);
        ASSERT_TRUE(Poll(a, 300));
        CQueue* b = NewEntry("b.mpg");
        std::string error;
        ASSERT_TRUE(BufferToEnd(b, error)) << error;
        ASSERT_EQ(b->m_eQueueStatus, QST_PLAYING);
        if (how == Stop::Cleanup)
            Cleanup(a);
        else
        {
            bool stopped = false;
            m_Host.onStop = [&] {
                stopped = true;
                CQueue* s = a;
                a->ExistingGraph()->StopCurrentPlay(&s, &error);
                a->m_eQueueStatus = QST_PLAYED;
                Cleanup(a);
            };
            m_Host.nTimeOfDayMs = 36000000;
            ASSERT_TRUE(Poll(a, 50));
            ASSERT_TRUE(stopped);
            m_Host.onStop = nullptr;
        }
        m_Host.pPlaying = b;
        int polls = 0;
        while (b->m_eQueueStatus == QST_PLAYING && polls++ < 100)
            ASSERT_TRUE(Poll(b, 50)) << error;
        EXPECT_EQ(b->m_eQueueStatus, QST_PLAYED);
        EXPECT_GE(polls, 32) << "b's 40 frames take 1.6 s";
        EXPECT_GE(b->m_n64CurrentFrame, 37);
        Cleanup(b);
        std::vector<std::string> bFrames;
        for (const std::string& what : Timeline())
            if (what.rfind("b.mpg:", 0) == 0)
                bFrames.push_back(what);
        EXPECT_EQ(bFrames.size(), 40u);
        ::unlink((m_Out / "Stradis Board 1.frames").c_str());
    }
}

// The board ends a file, and in the tick after it the next file is queued
// behind the ended one: the board does not pass on by itself, so the engine
// starts it.
TEST_F(StradisGraphTest, AFileQueuedJustAfterTheBoardEndedThePreviousOneStillAirs)
{
    CQueue* a = NewEntry("a.mpg");
    StartPlay(a);
    ASSERT_TRUE(Poll(a, 1950));
    m_Board.AdvanceMs(100);
    ASSERT_EQ(m_Board.State(), STRADIS_BOARD_DONE);
    CQueue* b = NewEntry("b.mpg");
    std::string error;
    ASSERT_TRUE(BufferToEnd(b, error)) << error;
    ASSERT_EQ(b->m_eQueueStatus, QST_PLAYING) << "queued back to back";
    EXPECT_EQ(m_Board.QueuedFiles(), 2);
    ASSERT_TRUE(Poll(a, 0));
    ASSERT_EQ(a->m_eQueueStatus, QST_PLAYED);
    Cleanup(a);
    m_Host.pPlaying = b;
    int polls = 0;
    while (b->m_eQueueStatus == QST_PLAYING && polls++ < 100)
        ASSERT_TRUE(Poll(b, 50, &error)) << error;
    EXPECT_EQ(b->m_eQueueStatus, QST_PLAYED);
    EXPECT_GE(polls, 32) << "b's 40 frames take 1.6 s";
    EXPECT_GE(b->m_n64CurrentFrame, 37);
    Cleanup(b);
}

// The board passes from a to the waiting b by itself and plays b on while it
// gives no position at all. Its switch report, in time or after both ended,
// completes a; b completes too, even when the start the board no longer
// needs is refused, and every picture of both went out once.
TEST_F(StradisGraphTest, AFileTheBoardReachedByItselfAndPlayedToItsEndCompletes)
{
    enum class Report
    {
        InTime,     // a completes at the first poll after the switch, without a position
        AfterBothEnd // a completes on the board's "done"; b's start is then refused
    };
    for (Report report : {Report::InTime, Report::AfterBothEnd})
    {
        SCOPED_TRACE(report == Report::InTime ? "in time" : "after both ended");
        ::unlink((m_Out / "Stradis Board 1.frames").c_str());
        FreshBoard();
        m_Board.InfoUnavailablePolls(100000);
        m_Board.HoldSwitchReports(report == Report::AfterBothEnd);
        const int reportsBefore = m_Host.LogCount("StradisGraph_SwitchFunction");
        const auto reportCame = [&] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (m_Host.LogCount("StradisGraph_SwitchFunction") == reportsBefore &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return m_Host.LogCount("StradisGraph_SwitchFunction") > reportsBefore;
        };
        CQueue* a = NewEntry("a.mpg");
        StartPlay(a);
        CQueue* b = NewEntry("b.mpg");
        std::string error;
        ASSERT_TRUE(BufferToEnd(b, error)) << error;
        ASSERT_EQ(b->m_eQueueStatus, QST_PLAYING) << "queued back to back";

        if (report == Report::InTime)
        {
            // 2.1 s: a's 50 frames are out, b plays.
            m_Board.AdvanceMs(2100);
            m_Clock.Advance(2100);
            ASSERT_TRUE(reportCame());
            ASSERT_TRUE(Poll(a, 0, &error)) << error;
            ASSERT_EQ(a->m_eQueueStatus, QST_PLAYED) << "the board passed on from a";
            Cleanup(a);
            EXPECT_EQ(m_Board.State(), STRADIS_BOARD_PLAYING) << "a's clean-up leaves b on air";
        }
        else
        {
            // 4 s: both are out; the board reports its switch only afterwards.
            m_Board.AdvanceMs(4000);
            m_Clock.Advance(4000);
            ASSERT_EQ(m_Board.State(), STRADIS_BOARD_DONE);
            ASSERT_TRUE(Poll(a, 0, &error)) << error;
            ASSERT_EQ(a->m_eQueueStatus, QST_PLAYED) << "the board is done";
            Cleanup(a);
            m_Board.HoldSwitchReports(false);
            ASSERT_TRUE(reportCame());
        }
        m_Host.pPlaying = b;
        int polls = 0;
        while (b->m_eQueueStatus == QST_PLAYING && polls++ < 100)
            ASSERT_TRUE(Poll(b, 50, &error)) << error;
        EXPECT_EQ(b->m_eQueueStatus, QST_PLAYED);
        Cleanup(b);
        EXPECT_EQ(Timeline(), AThenBThenBlack());
    }
}

// A waiting file the board never reached by itself (the one before it was
// stopped) still fails when the board refuses its start.
TEST_F(StradisGraphTest, ARefusedStartOfAFileTheBoardNeverReachedStillFails)
{
    CQueue* a = NewEntry("a.mpg");
    StartPlay(a);
    CQueue* b = NewEntry("b.mpg");
    std::string error;
    ASSERT_TRUE(BufferToEnd(b, error)) << error;
    ASSERT_TRUE(Poll(a, 500));
    Cleanup(a);
    m_Host.pPlaying = b;
    m_Board.AddFault("File_Command", FILE_PLAY, 1, 40);
    EXPECT_FALSE(Poll(b, 50, &error));
    EXPECT_EQ(error, "Failed to play. The file has finished");
    EXPECT_EQ(b->m_eQueueStatus, QST_PLAYING);
    Cleanup(b);
}

// A play whose frame does not move ends with its cause once the bound has
// passed; a paused one does not.
TEST_F(StradisGraphTest, APlayThatStopsAdvancingEndsWithItsCause)
{
    CQueue* paused = NewEntry("a.mpg");
    StartPlay(paused);
    CQueue* slot = paused;
    std::string error;
    ASSERT_TRUE(paused->ExistingGraph()->Pause(&slot, true, &error));
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(Poll(paused, 100)) << "a pause is not a stall";
    ASSERT_TRUE(paused->ExistingGraph()->Pause(&slot, false, &error));
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(Poll(paused, 50)) << "resumed: counting starts again";
    Cleanup(paused);
    // Past the window after the clean-up's stop, in which a still frame is expected.
    m_Board.AdvanceMs(CStradisGraph::kStaleDoneWindowMs);
    m_Clock.Advance(CStradisGraph::kStaleDoneWindowMs);

    m_Board.StallQueued(1);
    CQueue* e = NewEntry("b.mpg");
    StartPlay(e);
    int64_t elapsed = 0;
    bool ok = true;
    while (ok && elapsed < 3 * CStradisGraph::kStallLimitMs)
    {
        ok = Poll(e, 50, &error);
        elapsed += 50;
        // A frame that stands for a second is no stall yet.
        if (elapsed <= 1000)
            ASSERT_TRUE(ok) << "still at " << elapsed << " ms: " << error;
    }
    ASSERT_FALSE(ok);
    EXPECT_EQ(error, "The board stopped advancing at frame 0.");
    EXPECT_GT(elapsed, CStradisGraph::kStallLimitMs);
    EXPECT_LE(elapsed, CStradisGraph::kStallLimitMs + 200);
    Cleanup(e);
}

// A pause at the pause point that fails keeps the point (the next poll
// tries again) and tells the client why, once.
TEST_F(StradisGraphTest, AFailedPauseAtThePausePointKeepsThePointAndItsText)
{
    CQueue* e = NewEntry("long_gop.mpg");
    e->m_n64PauseAtMS = 500;
    StartPlay(e);
    m_Board.AddFault("File_Command", FILE_PAUSE, 1, 31);
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(Poll(e, 100));
    ASSERT_EQ(e->m_eQueueStatus, QST_PLAYING);
    EXPECT_EQ(e->m_n64PauseAtMS, 500);
    ASSERT_EQ(m_Host.replies.size(), 1u);
    EXPECT_EQ(m_Host.replies[0].code, "R4");
    EXPECT_EQ(m_Host.replies[0].text, "Can't pause. Stradis error. Invalid parameter");
    ASSERT_TRUE(Poll(e, 50));
    EXPECT_EQ(e->m_eQueueStatus, QST_PAUSED);
    EXPECT_EQ(e->m_n64PauseAtMS, 0);
    EXPECT_EQ(m_Host.replies.size(), 1u);
    Cleanup(e);
}

// The index is built on a worker: a Buffer call does not wait for it and
// leaves the decoder settings alone while it runs, and the entry's clean-up
// does not wait for it either. A build that stops when asked stores nothing;
// a library that builds on whatever its callback answers stores its index,
// and the settings are deleted only once it has returned.
TEST_F(StradisGraphTest, TheIndexIsBuiltOffTheCallAndItsEntrysCleanupNeverWaitsForIt)
{
    m_Board.IndexMsPerPercent(30);
    for (const bool ignoresStop : {false, true})
    {
        SCOPED_TRACE(ignoresStop ? "the build ignores stop" : "the build stops when asked");
        const std::string name = ignoresStop ? "stubborn" : "slow";
        m_Board.IndexIgnoresStop(ignoresStop);
        CQueue* e = NewEntryForUnindexedCopy(name);
        std::string error;
        for (int i = 0; i < 5; ++i)
        {
            const auto t0 = std::chrono::steady_clock::now();
            EXPECT_FALSE(e->ExistingGraph()->Buffer(e, e->m_strPath + e->m_strFilename, &error));
            EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500)) << "a 3 s build";
            EXPECT_EQ(e->m_eQueueStatus, QST_BUFFER_INIT_RETRY);
            EXPECT_TRUE(Engine(e)->IndexPending());
        }
        ASSERT_TRUE(BuildStarted(name + ".mpg"));
        const int settingsCalls = m_Board.Count("StradisDecoderSettings_Set_m_bEndInBlack");
        for (int i = 0; i < 3; ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_FALSE(e->ExistingGraph()->Buffer(e, e->m_strPath + e->m_strFilename, &error));
            EXPECT_TRUE(Engine(e)->IndexPending()) << "still building";
        }
        EXPECT_EQ(m_Board.Count("StradisDecoderSettings_Set_m_bEndInBlack"), settingsCalls)
            << "the tick leaves the settings handle to the build";
        const auto t0 = std::chrono::steady_clock::now();
        Cleanup(e);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(200));
        EXPECT_EQ(m_Board.Count("StradisDecoderSettings_Create"), m_Board.Count("StradisDecoderSettings_Delete") + 1)
            << "the settings stay with the build while it runs";
        ASSERT_TRUE(CStradisGraph::FinishDroppedIndexJobs(10000));
        CStradisGraph::CloseDroppedFiles(); // as the next tick does
        const std::string journal = m_Board.Journal();
        // The job holds the clip's folder itself: the index's folder is named through its descriptor.
        const std::string buildLine = "StradisDecoderSettings_Index_Init(";
        size_t built = std::string::npos;
        for (size_t at = journal.find(buildLine); at != std::string::npos; at = journal.find(buildLine, at + 1))
        {
            const std::string line = journal.substr(at, journal.find('\n', at) - at);
            if (line.find(", 2, callback, ") != std::string::npos &&
                line.find("/" + name + ".stx) = " + (ignoresStop ? "0" : "-1")) != std::string::npos)
                built = at;
        }
        ASSERT_NE(built, std::string::npos) << journal;
        EXPECT_NE(journal.find("StradisDecoderSettings_Delete(", built), std::string::npos)
            << "deleted after the library returned";
        EXPECT_EQ(m_Board.Count("StradisDecoderSettings_Create"), m_Board.Count("StradisDecoderSettings_Delete"));
        struct stat st;
        EXPECT_EQ(::stat((m_Out / (name + ".stx")).c_str(), &st) == 0, ignoresStop)
            << "stored only when built to the end";
    }
}

// A build still running when its engine gives it up (the index bound, or the
// entry deleted without its clean-up) never holds the caller: the job ends
// on its own thread; once the library returned, the next tick closes its
// file on the board and deletes its settings.
TEST_F(StradisGraphTest, ADroppedIndexJobNeverHoldsTheCallerAndStillFreesItsSettings)
{
    m_Board.IndexMsPerPercent(20);
    m_Board.IndexIgnoresStop(true);
    for (const bool atTheBound : {true, false})
    {
        SCOPED_TRACE(atTheBound ? "no index within the bound" : "entry deleted without its clean-up");
        CQueue* e = NewEntryForUnindexedCopy(atTheBound ? "bound" : "deleted");
        std::string error;
        EXPECT_FALSE(e->ExistingGraph()->Buffer(e, e->m_strPath + e->m_strFilename, &error));
        ASSERT_TRUE(Engine(e)->IndexPending());
        ASSERT_TRUE(BuildStarted(e->m_strFilename));
        const auto t0 = std::chrono::steady_clock::now();
        if (atTheBound)
        {
            m_Clock.Advance(CStradisGraph::kIndexLimitMs);
            EXPECT_FALSE(e->ExistingGraph()->Buffer(e, e->m_strPath + e->m_strFilename, &error));
            EXPECT_EQ(e->m_eQueueStatus, QST_ERROR);
            EXPECT_EQ(error, "Unable to build index from file.");
            EXPECT_EQ(Engine(e)->SettingsHandle(), 0u) << "the handle went with the job";
            CQueue* slot = e;
            e->ExistingGraph()->CleanupPlay(&slot, "test");
            EXPECT_EQ(slot, nullptr);
        }
        DeleteEntry(e);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(200)) << "a 2 s build";
        EXPECT_EQ(m_Board.Count("StradisDecoderSettings_Create"), m_Board.Count("StradisDecoderSettings_Delete") + 1);
        ASSERT_TRUE(CStradisGraph::FinishDroppedIndexJobs(10000));
        CStradisGraph::CloseDroppedFiles(); // as the next tick does
        EXPECT_EQ(m_Board.Count("StradisDecoderSettings_Create"), m_Board.Count("StradisDecoderSettings_Delete"));
        EXPECT_EQ(m_Board.Count("StradisDecoder_File_Close"), m_Board.Count("StradisDecoder_File_Open"));
        EXPECT_TRUE(m_Host.Logged("CStradisGraph::CloseDroppedFiles: StradisDecoderSettings_Delete Success"));
    }
}

// A file whose index job was dropped while the library built on whatever it
// was told is closed on its board once the build has returned, and only then
// its settings deleted, by the GUI thread (the tick, or the next engine call):
// the job's thread never enters the library on the board handle. A board
// deleted and re-created meanwhile (Reset) closed the file with it: nothing is
// closed on the old handle, and the settings still go. The clean-up says where
// the settings went.
TEST_F(StradisGraphTest, ADroppedFileIsClosedOnItsBoardOnceItsBuildReturnsThenItsSettingsGo)
{
    enum class Then
    {
        TickCloses,
        NextEngineCallCloses,
        BoardRecreated
    };
    for (const Then then : {Then::TickCloses, Then::NextEngineCallCloses, Then::BoardRecreated})
    {
        const std::string name = then == Then::TickCloses             ? "tick"
                                 : then == Then::NextEngineCallCloses ? "call"
                                                                      : "reset";
        SCOPED_TRACE(name);
        FreshBoard();
        m_Host.ClearLog();
        m_Board.IndexMsPerPercent(20);
        m_Board.IndexIgnoresStop(true);
        const StradisHandle board = CStradisGraph::m_hStradisDecoder;
        CQueue* e = NewEntryForUnindexedCopy(name);
        std::string error;
        EXPECT_FALSE(e->ExistingGraph()->Buffer(e, e->m_strPath + e->m_strFilename, &error));
        ASSERT_TRUE(Engine(e)->IndexPending());
        ASSERT_TRUE(BuildStarted(e->m_strFilename));
        const std::string hs = std::to_string(Engine(e)->SettingsHandle());
        Cleanup(e);
        EXPECT_TRUE(m_Host.Logged("CStradisGraph::CleanupPlay: StradisDecoder_File_Close and "
                                  "StradisDecoderSettings_Delete - Deferred - the file is closed and its settings "
                                  "deleted once the index job returns"));
        EXPECT_FALSE(m_Host.Logged("StradisDecoderSettings_Delete - Not Called - m_hStradisSettings == "
                                   "INVALID_STRADIS_HANDLE"))
            << "the settings are not absent: the job has them";
        if (then == Then::BoardRecreated)
        {
            CStradisGraph engine;
            engine.GlobalDeInit();
            engine.GlobalInit();
            ASSERT_NE(CStradisGraph::m_hStradisDecoder, 0u);
        }
        const std::string built = "StradisDecoderSettings_Index_Init(" + hs + ", 2, callback, ";
        ASSERT_EQ(m_Board.Journal().find(built), std::string::npos) << "the build still ran";
        ASSERT_TRUE(CStradisGraph::FinishDroppedIndexJobs(10000));
        EXPECT_EQ(m_Board.Count("StradisDecoderSettings_Delete"), 0) << "the job's thread deletes nothing";

        if (then == Then::NextEngineCallCloses)
        {
            CQueue* next = NewEntry("a.mpg");
            EXPECT_TRUE(BufferToEnd(next, error)) << error;
            Cleanup(next);
        }
        else
            CStradisGraph::CloseDroppedFiles();
        const std::string journal = m_Board.Journal();
        const size_t returned = journal.find(built);
        ASSERT_NE(returned, std::string::npos) << journal;
        const std::string buildLine = journal.substr(returned, journal.find('\n', returned) - returned);
        EXPECT_EQ(buildLine.substr(buildLine.size() - 4), " = 0") << "the build ran to its end: " << buildLine;
        const size_t closed = journal.find("StradisDecoder_File_Close(" + std::to_string(board) + ", " + hs + ") = 0");
        const size_t deleted = journal.find("StradisDecoderSettings_Delete(" + hs + ") = 0");
        ASSERT_NE(deleted, std::string::npos) << journal;
        EXPECT_GT(deleted, returned);
        EXPECT_TRUE(m_Host.Logged("CStradisGraph::CloseDroppedFiles: StradisDecoderSettings_Delete Success"));
        if (then == Then::BoardRecreated)
        {
            std::istringstream lines(journal);
            for (std::string line; std::getline(lines, line);)
                EXPECT_FALSE(line.rfind("StradisDecoder_File_Close(", 0) == 0 &&
                             line.find(", " + hs + ")") != std::string::npos)
                    << "closed on a board handle that is no more: " << line;
            EXPECT_TRUE(m_Host.Logged("CStradisGraph::CloseDroppedFiles: StradisDecoder_File_Close - Not Called - "
                                      "the board was deleted since, which closed the file. Filename: " +
                                      e->m_strFilename));
        }
        else
        {
            ASSERT_NE(closed, std::string::npos) << journal;
            EXPECT_GT(closed, returned) << "closed after the library returned";
            EXPECT_LT(closed, deleted) << "closed before its settings were deleted";
            EXPECT_TRUE(m_Host.Logged("CStradisGraph::CloseDroppedFiles: StradisDecoder_File_Close Filename: " +
                                      e->m_strFilename + " Success"));
        }
        EXPECT_EQ(m_Board.Count("StradisDecoder_File_Close"), m_Board.Count("StradisDecoder_File_Open") -
                                                                   (then == Then::BoardRecreated ? 1 : 0));
        EXPECT_EQ(m_Board.Count("StradisDecoderSettings_Create"), m_Board.Count("StradisDecoderSettings_Delete"));
        EXPECT_EQ(m_Board.OpenFileDeletes(), 0);
        DeleteEntry(e);
    }
}

// An engine that goes without its clean-up closes its file on the board
// whenever File_Open opened it, queued there or not, and only then deletes
// its settings.
TEST_F(StradisGraphTest, AnEngineDeletedWithoutItsCleanupClosesItsOpenFileBeforeItsSettingsGo)
{
    for (const bool queued : {false, true})
    {
        SCOPED_TRACE(queued ? "queued on the board" : "opened, refused by the board's queue");
        FreshBoard();
        CQueue onAir;
        CQueue* e = NewEntry("a.mpg");
        std::string error;
        if (queued)
            ASSERT_TRUE(BufferToEnd(e, error)) << error;
        else
        {
            // Another clip on air: the failure leaves the board (and the open file) as it is for the retry.
            m_Host.pPlaying = &onAir;
            m_Board.AddFault("File_Queue", -1, 0, kStradisErrorCueRefused);
            EXPECT_FALSE(BufferToEnd(e, error, 1));
            ASSERT_EQ(e->m_eQueueStatus, QST_BUFFER_INIT_RETRY);
            ASSERT_EQ(m_Board.Count("StradisDecoder_File_Queue"), 1);
            ASSERT_EQ(m_Board.Count("StradisDecoder_File_Close"), 0);
        }
        const std::string hs = std::to_string(Engine(e)->SettingsHandle());
        DeleteEntry(e);
        m_Host.pPlaying = nullptr;
        const std::string journal = m_Board.Journal();
        const size_t closed = journal.find("StradisDecoder_File_Close(" +
                                           std::to_string(CStradisGraph::m_hStradisDecoder) + ", " + hs + ") = 0");
        const size_t deleted = journal.find("StradisDecoderSettings_Delete(" + hs + ") = 0");
        ASSERT_NE(closed, std::string::npos) << journal;
        ASSERT_NE(deleted, std::string::npos) << journal;
        EXPECT_LT(closed, deleted);
        EXPECT_EQ(m_Board.OpenFileDeletes(), 0);
        EXPECT_EQ(m_Board.QueuedFiles(), 0);
    }
}

// A position the board cannot give yet (as after a start) is no stall: the
// play goes on and the position is read again once the board gives it. A
// valid frame that then stands still past the bound ends the play, once; the
// clean-up that follows frees the slot, the board and every handle.
TEST_F(StradisGraphTest, AnUnavailablePositionIsNoStallButAFrozenFrameEndsThePlayOnce)
{
    m_Board.InfoUnavailablePolls(12);
    CQueue* e = NewEntry("long_gop.mpg");
    StartPlay(e);
    std::string error;
    for (int i = 0; i < 12; ++i)
    {
        ASSERT_TRUE(Poll(e, 100, &error)) << "unavailable poll " << i << ": " << error;
        EXPECT_EQ(e->m_n64CurrentFrame, 0);
        ASSERT_EQ(e->m_eQueueStatus, QST_PLAYING);
    }
    ASSERT_TRUE(Poll(e, 100, &error)) << error;
    EXPECT_EQ(e->m_n64CurrentFrame, 32) << "read again: 1.3 s at 25 fps";

    // The board holds its frame for a second behind the engine's back, as a
    // board may after a seek or a hiccup: the play goes on.
    CStradisLibrary& lib = CStradisLibrary::Instance();
    m_Board.InfoUnavailablePolls(0); // the restart below gives its position at once
    ASSERT_EQ(lib.FileCommand(CStradisGraph::m_hStradisDecoder, FILE_PAUSE, 0), 0);
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(Poll(e, 100, &error)) << "frozen for " << (i + 1) * 100 << " ms: " << error;
    ASSERT_EQ(lib.FileCommand(CStradisGraph::m_hStradisDecoder, FILE_PLAY, 0), 0);
    ASSERT_TRUE(Poll(e, 400, &error)) << error;
    ASSERT_EQ(e->m_n64CurrentFrame, 42) << "moving again";

    // The board stops moving for good.
    ASSERT_EQ(lib.FileCommand(CStradisGraph::m_hStradisDecoder, FILE_PAUSE, 0), 0);
    int64_t frozenMs = 0;
    int failures = 0;
    while (frozenMs < 3 * CStradisGraph::kStallLimitMs)
    {
        frozenMs += 100;
        if (!Poll(e, 100, &error))
        {
            ++failures;
            break;
        }
        ASSERT_EQ(e->m_n64CurrentFrame, 42);
    }
    ASSERT_EQ(failures, 1);
    EXPECT_EQ(error, "The board stopped advancing at frame 42.");
    EXPECT_GT(frozenMs, CStradisGraph::kStallLimitMs);
    EXPECT_LE(frozenMs, CStradisGraph::kStallLimitMs + 200);
    // The play pass answers the failure with R0 and cleans the entry up.
    Cleanup(e);
    EXPECT_EQ(m_Board.QueuedFiles(), 0);
    EXPECT_EQ(CStradisGraph::m_nPlayingQueueCount, 0);
    EXPECT_EQ(m_Board.Count("StradisDecoderSettings_Create"), m_Board.Count("StradisDecoderSettings_Delete"));
}

// A board that gives no position at all for the whole bound ends the play;
// the text names no frame.
TEST_F(StradisGraphTest, ABoardThatGivesNoPositionForTheBoundEndsThePlay)
{
    const int polls = static_cast<int>(CStradisGraph::kNoPositionLimitMs / 500) + 10;
    m_Board.InfoUnavailablePolls(polls);
    m_Board.StallQueued(1); // the board never reaches the file's end by itself
    CQueue* e = NewEntry("a.mpg");
    StartPlay(e);
    std::string error;
    int64_t elapsed = 0;
    bool ok = true;
    while (ok && elapsed < 2 * CStradisGraph::kNoPositionLimitMs)
    {
        elapsed += 500;
        ok = Poll(e, 500, &error);
    }
    ASSERT_FALSE(ok);
    EXPECT_EQ(error, "The board gave no position for 30 s.");
    EXPECT_GT(elapsed, CStradisGraph::kNoPositionLimitMs);
    EXPECT_LE(elapsed, CStradisGraph::kNoPositionLimitMs + 1000);
    Cleanup(e);
    m_Board.InfoUnavailablePolls(0);
}

// The board library is entered on one handle by one thread at a time: the
// stand-in refuses a second thread on a handle loudly (a line on standard
// error, a failed call) and lets calls on other handles through.
TEST_F(StradisGraphTest, TheBoardRefusesASecondThreadOnOneHandleLoudly)
{
    const std::string clip = m_Out / "gate.mpg";
    testsupport::WriteFile(clip, testsupport::ReadFile(*s_pClips / "long_gop.mpg"));
    CStradisLibrary& lib = CStradisLibrary::Instance();
    const StradisHandle settings = lib.SettingsCreate(-1);
    ASSERT_NE(settings, 0u);
    ASSERT_EQ(lib.FileOpen(CStradisGraph::m_hStradisDecoder, clip, settings), 0);
    m_Board.IndexMsPerPercent(20);
    std::atomic<int32_t> built{1};
    std::atomic<bool> inside{false};
    auto progress = [](int32_t, void* context) -> int {
        static_cast<std::atomic<bool>*>(context)->store(true);
        return 0;
    };
    std::thread builder([&] {
        built = lib.IndexInit(settings, STRADIS_INDEX_BUILD, progress, &inside, m_Out.Path() + "/", "gate.stx");
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!inside && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(inside) << "the build reports progress from inside its call";
    testing::internal::CaptureStderr();
    const int32_t refused = lib.SetEndInBlack(settings, 1);
    const int32_t error = lib.GetLastError();
    StradisDecoderInfo info;
    EXPECT_EQ(lib.DecoderGetInfo(CStradisGraph::m_hStradisDecoder, &info), 0) << "another handle is free";
    builder.join();
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(refused, -1) << "the second thread on the handle was let in";
    EXPECT_EQ(lib.GetErrorText(error), "Another thread is inside a call on this handle");
    EXPECT_NE(said.find("two threads inside calls on handle " + std::to_string(settings) +
                        " at once: StradisDecoderSettings_Set_m_bEndInBlack while another thread is inside "
                        "StradisDecoderSettings_Index_Init"),
              std::string::npos)
        << said;
    EXPECT_EQ(built, 0) << "the call inside goes on undisturbed";
    EXPECT_EQ(lib.SetEndInBlack(settings, 1), 0) << "free again once the call returned";
    m_nExpectedHandleConflicts = m_Board.HandleConflicts();
    EXPECT_GE(m_nExpectedHandleConflicts, 1);
    EXPECT_EQ(lib.FileClose(CStradisGraph::m_hStradisDecoder, settings), 0);
    EXPECT_EQ(lib.SettingsDelete(settings), 0);
}

// Settings whose file is open on the board belong to the board until the file
// is closed there: the stand-in refuses their delete loudly (a line on
// standard error, a failed call, the settings kept) and lets it through once
// File_Close closed the file or the board's last handle went; another handle
// on the board going closes nothing.
TEST_F(StradisGraphTest, TheBoardRefusesToDeleteSettingsWhoseFileIsStillOpenLoudly)
{
    enum class Release
    {
        FileClose,
        LastBoardHandle
    };
    CStradisLibrary& lib = CStradisLibrary::Instance();
    for (const Release release : {Release::FileClose, Release::LastBoardHandle})
    {
        SCOPED_TRACE(release == Release::FileClose ? "closed by File_Close" : "closed with the board's last handle");
        FreshBoard();
        const StradisHandle board = CStradisGraph::m_hStradisDecoder;
        const StradisHandle settings = lib.SettingsCreate(-1);
        ASSERT_NE(settings, 0u);
        ASSERT_EQ(lib.FileOpen(board, *s_pClips / "a.mpg", settings), 0);
        const StradisHandle other = lib.DecoderCreate(0);
        ASSERT_NE(other, 0u);
        ASSERT_EQ(lib.DecoderDelete(other), 0);

        testing::internal::CaptureStderr();
        const int32_t refused = lib.SettingsDelete(settings);
        const int32_t error = lib.GetLastError();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(refused, -1) << "deleted while its file was open";
        EXPECT_EQ(lib.GetErrorText(error), "The file of these settings is still open on a board");
        EXPECT_NE(said.find("StradisDecoderSettings_Delete of settings " + std::to_string(settings) +
                            " whose file is still open on the board"),
                  std::string::npos)
            << said;
        EXPECT_EQ(m_Board.OpenFileDeletes(), 1);
        EXPECT_EQ(lib.SetEndInBlack(settings, 1), 0) << "the settings stay";

        if (release == Release::FileClose)
            ASSERT_EQ(lib.FileClose(board, settings), 0);
        else
        {
            CStradisGraph engine;
            engine.GlobalDeInit();
        }
        EXPECT_EQ(lib.SettingsDelete(settings), 0);
        EXPECT_EQ(lib.SetEndInBlack(settings, 1), -1) << "the settings are gone";
        EXPECT_EQ(m_Board.OpenFileDeletes(), 1);
    }
    m_nExpectedOpenFileDeletes = 1;
}

// The technical log calls a library call a success by its own rule: a
// settings handle of 0 is a failure.
TEST_F(StradisGraphTest, ACallThatGivesNoHandleIsNotLoggedAsSuccess)
{
    CQueue* good = NewEntry("a.mpg");
    StartPlay(good);
    EXPECT_TRUE(m_Host.Logged("CStradisGraph::CreateStradisPlayGraph: StradisDecoderSettings_Create Success"));
    Cleanup(good);
    m_Host.ClearLog();
    m_Board.AddFault("StradisDecoderSettings_Create", -1, 0, 30);
    CQueue* e = NewEntry("b.mpg");
    std::string error;
    EXPECT_FALSE(BufferToEnd(e, error));
    EXPECT_TRUE(m_Host.Logged("CStradisGraph::CreateStradisPlayGraph: StradisDecoderSettings_Create"));
    EXPECT_FALSE(m_Host.Logged("StradisDecoderSettings_Create Success"));
    EXPECT_TRUE(m_Host.Logged("Stradis Error Text Invalid handle"));
    Cleanup(e);
}

// A replayed entry (a new buffering run) gets its retries again: the first
// cue failure is a notice, not at once a hard failure.
TEST_F(StradisGraphTest, AReplayedEntryGetsItsCueRetriesAgain)
{
    m_Board.AddFault("File_Command", FILE_CUE_FIRST_FRAME, 0, 31);
    CQueue* e = NewEntry("a.mpg");
    std::string error;
    for (int run = 1; run <= 2; ++run)
    {
        SCOPED_TRACE(run);
        EXPECT_FALSE(BufferToEnd(e, error));
        EXPECT_EQ(e->m_eQueueStatus, QST_ERROR);
        EXPECT_EQ(error, "Failed to cue first frame.");
        int r4 = 0;
        for (const auto& r : m_Host.replies)
            r4 += r.code == "R4";
        EXPECT_EQ(r4, run) << "one notice per run";
        CQueue* slot = e;
        e->ExistingGraph()->CleanupPlay(&slot, "test");
        e->m_eQueueStatus = QST_BUFFER_INIT_RETRY;
        e->m_nEngineStep = 0;
        e->m_n64BufferStartTicks = ++m_nRun;
    }
}

TEST_F(StradisGraphTest, StopTimeStopsThePlay)
{
    CQueue* e = NewEntry("a.mpg");
    e->m_n64StopTimeMS = 36000000;
    m_Host.nTimeOfDayMs = 35999000;
    StartPlay(e);
    int stops = 0;
    m_Host.onStop = [&] { ++stops; };
    ASSERT_TRUE(Poll(e, 100));
    EXPECT_EQ(stops, 0);
    m_Host.nTimeOfDayMs = 36000000;
    ASSERT_TRUE(Poll(e, 100));
    EXPECT_EQ(stops, 1);
    Cleanup(e);
}

TEST_F(StradisGraphTest, BufferOnlyEntryWaitsAndItsCleanupLeavesTheClipOnAir)
{
    CQueue* a = NewEntry("a.mpg");
    StartPlay(a);
    CQueue* b = NewEntry("b.mpg", QL_BUFFER);
    std::string error;
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_FALSE(b->ExistingGraph()->Buffer(b, b->m_strPath + b->m_strFilename, &error));
        EXPECT_EQ(b->m_eQueueStatus, QST_BUFFER_INIT_RETRY);
    }
    EXPECT_EQ(m_Board.QueuedFiles(), 1) << "nothing queued behind the clip on air";
    Cleanup(b);
    ASSERT_TRUE(Poll(a, 200));
    EXPECT_EQ(m_Board.State(), STRADIS_BOARD_PLAYING);
    EXPECT_EQ(m_Board.ShownFrame(), 5);
    Cleanup(a);
}

// An answer that is no position (not available, or a frame beyond the
// file's own total) leaves the last position as it was.
TEST_F(StradisGraphTest, AnAnswerThatIsNoPositionKeepsTheLastPosition)
{
    enum class Answer
    {
        Unavailable,
        BeyondTotal,
    };
    for (Answer answer : {Answer::Unavailable, Answer::BeyondTotal})
    {
        SCOPED_TRACE(answer == Answer::Unavailable ? "unavailable" : "beyond the total");
        if (answer == Answer::Unavailable)
            m_Board.InfoUnavailablePolls(3);
        CQueue* e = NewEntry("a.mpg");
        StartPlay(e);
        if (answer == Answer::BeyondTotal)
            m_Board.InfoBeyondTotalPolls(3);
        for (int i = 0; i < 3; ++i)
        {
            ASSERT_TRUE(Poll(e, 100));
            EXPECT_EQ(e->m_n64CurrentFrame, 0);
            EXPECT_EQ(e->m_eQueueStatus, QST_PLAYING);
        }
        ASSERT_TRUE(Poll(e, 100));
        EXPECT_EQ(e->m_n64CurrentFrame, 10);
        Cleanup(e);
        m_Board.InfoUnavailablePolls(0);
    }
}

// A board that keeps answering "cancelled" to CancelNext holds the board's
// recovery only for a bounded number of calls.
TEST_F(StradisGraphTest, TheRecoveryCancelsQueuedFilesABoundedNumberOfTimes)
{
    m_Board.AddFault("File_CancelNext", -1, 0, 0);
    m_Board.AddFault("File_Open", -1, 1, 2);
    CQueue* e = NewEntry("a.mpg");
    std::string error;
    EXPECT_FALSE(e->ExistingGraph()->Buffer(e, e->m_strPath + e->m_strFilename, &error));
    EXPECT_EQ(e->m_eQueueStatus, QST_BUFFER_INIT_RETRY);
    EXPECT_EQ(m_Board.Count("StradisDecoder_File_CancelNext"), CStradisGraph::kMaxCancels);
    EXPECT_TRUE(m_Host.Logged("CStradisGraph::Buffer: StradisDecoder_File_CancelNext"));
    EXPECT_TRUE(m_Host.Logged("CStradisGraph::Buffer: StradisDecoder_File_Command FILE_STOP Success"));
    ASSERT_TRUE(BufferToEnd(e, error)) << error;
    EXPECT_EQ(e->m_eQueueStatus, QST_BUFFERED) << "the next attempt opens the file";
    Cleanup(e);
}

// dB to level over the board's audio range; a board without a range has level 0 only.
TEST_F(StradisGraphTest, LevelFromDecibelsOverTheBoardsAudioRange)
{
    struct Case
    {
        double atMinimum, atMaximum, dB;
        int32_t level;
    } cases[] = {
        {0.0, 30.0, 30.0, 100}, {0.0, 30.0, 0.0, 0}, {0.0, 30.0, 15.0, 50}, {-10.0, 10.0, 0.0, 50},
        {10.0, 10.0, 20.0, 0},  {10.0, 10.0, 0.0, 0}, {10.0, 10.0, 10.0, 0},
    };
    CStradisGraph g;
    for (const Case& c : cases)
    {
        m_Board.AudioFullScale(c.atMinimum, c.atMaximum);
        EXPECT_EQ(g.GetLevelFromDB(c.dB), c.level) << c.atMinimum << ".." << c.atMaximum << " " << c.dB;
    }
}

// Each failure of the board reached by injection ends buffering or play in one
// failure text; no decoder-settings object is left behind.
TEST_F(StradisGraphTest, EveryFailureEndsInItsTextAndLeaksNoHandle)
{
    struct Case
    {
        const char* function;
        int32_t command;
        const char* text;
    } cases[] = {
        {"File_Open", -1, "Unable to open file to play."},
        {"SetDefault_ClosedCaption", -1, "Unable to set closed captioning for file."},
        {"SetDefault_GenLock", -1, "Unable to set GenLock for file."},
        {"File_Init", -1, "Unable to init file to play."},
        {"Index_Init", -1, "Unable to build index from file."},
        {"File_Queue", -1, "Failed to add file to Stradis queue."},
        {"File_Command", FILE_CUE_FIRST_FRAME, "Failed to cue first frame."},
    };
    for (const Case& c : cases)
    {
        FreshBoard();
        m_Board.AddFault(c.function, c.command, 0, 57);
        CQueue* e = NewEntry("a.mpg");
        std::string error;
        EXPECT_FALSE(BufferToEnd(e, error)) << c.function;
        EXPECT_EQ(e->m_eQueueStatus, QST_ERROR) << c.function;
        EXPECT_EQ(error.rfind(c.text, 0), 0u) << c.function << ": " << error;
        if (std::string(c.text) != "Failed to cue first frame.")
        {
            EXPECT_NE(error.find("Cue refused"), std::string::npos) << "library text appended: " << error;
        }
        Cleanup(e);
        EXPECT_EQ(m_Board.Count("StradisDecoderSettings_Create"), m_Board.Count("StradisDecoderSettings_Delete"))
            << c.function;
        EXPECT_EQ(m_Board.Count("StradisDecoderSettings_Create"), 1) << "one settings object per buffering";
        EXPECT_EQ(CStradisGraph::m_nPlayingQueueCount, 0) << c.function;
    }
    // The first cue failure sends its R4 notice once.
    int r4 = 0;
    for (const auto& r : m_Host.replies)
        r4 += r.code == "R4";
    EXPECT_EQ(r4, 1);
}

TEST_F(StradisGraphTest, PlayPauseAndSeekFailuresCarryTheLibraryTextOnOneLine)
{
    CQueue* e = NewEntry("a.mpg");
    std::string error;
    ASSERT_TRUE(BufferToEnd(e, error));
    m_Host.pPlaying = e;
    m_Board.AddFault("File_Command", FILE_PLAY, 1, 40);
    EXPECT_FALSE(e->ExistingGraph()->Play(e, &error));
    EXPECT_EQ(error, "Failed to play. The file has finished");
    ASSERT_TRUE(e->ExistingGraph()->Play(e, &error));
    m_Board.AddFault("File_Command", FILE_PAUSE, 1, 31);
    CQueue* slot = e;
    EXPECT_FALSE(e->ExistingGraph()->Pause(&slot, true, &error));
    EXPECT_EQ(error, "Can't pause. Stradis error. Invalid parameter");
    m_Board.AddFault("File_SetPosition64", -1, 1, 22);
    EXPECT_FALSE(e->ExistingGraph()->Seek(&slot, 30 * kFrame100ns, &error));
    EXPECT_EQ(error, "Not an entry point of the file");
    Cleanup(e);
    EXPECT_FALSE(e->ExistingGraph()->Play(e, &error));
    EXPECT_EQ(error, "No decoder");
    EXPECT_FALSE(e->ExistingGraph()->Seek(&slot, 0, &error));
    EXPECT_EQ(error, "Error. No file currently playing.");
}

TEST_F(StradisGraphTest, LevelsConvertBothWaysAndPresetsLandInRange)
{
    CStradisGraph g;
    EXPECT_EQ(g.GetLevelFromDB(0.0), 0);
    EXPECT_EQ(g.GetLevelFromDB(30.0), 100);
    for (double preset : {12.0, 16.0, 20.0, 24.0, 28.0})
    {
        const int32_t level = g.GetLevelFromDB(preset);
        EXPECT_GE(level, 0);
        EXPECT_LE(level, 100);
        EXPECT_LT(std::abs(g.GetLevelInDB(level) - preset), 0.6) << preset;
    }
    EXPECT_EQ(CStradisGraph::PackTimecode(1, 2, 3, 15), 69232514u);
    std::string folder, name;
    StradisIndexLocation("/clips/noext", folder, name);
    EXPECT_EQ(folder + name, "/clips/.stx");
    StradisIndexLocation("X:\\clips\\a.b.mpg", folder, name);
    EXPECT_EQ(folder + name, "X:\\clips\\a.b.stx");
}
} // namespace

namespace
{
// The board family's length probe, on the same emulated board.
class StradisProbeTest : public StradisGraphTest
{
protected:
    void SetUp() override
    {
        StradisGraphTest::SetUp();
        m_ePrevious = GetGraphFamily();
        SetGraphFamily(GRAPH_FAMILY_STRADIS);
        SetIndexProgressTarget(&m_Progress);
    }
    void TearDown() override
    {
        ClearIndexProgressTarget(&m_Progress);
        SetGraphFamily(m_ePrevious);
        StradisGraphTest::TearDown();
    }
    std::string CopyClip(const std::string& from, const std::string& to)
    {
        testsupport::WriteFile(m_Out / to, testsupport::ReadFile(*s_pClips / from));
        return m_Out / to;
    }
    GraphFamily m_ePrevious = GRAPH_FAMILY_MEDIA_GRAPH;
    CIndexProgress m_Progress;
};

TEST_F(StradisProbeTest, LengthAndRateAreExactAndTheIndexIsKept)
{
    const std::string clip = CopyClip("long_gop.mpg", "probe.mpg");
    CAudioFileHeader header;
    ASSERT_TRUE(header.ReadHeader(clip, true));
    EXPECT_EQ(header.LengthInMS, 4000);
    EXPECT_EQ(header.FrameRateX1000, 25000);
    EXPECT_EQ(header.m_strIndexFolder + header.m_strIndexFileName, m_Out / "probe.stx");
    EXPECT_EQ(m_Progress.Read().strProgress, "100%");
    struct stat st;
    ASSERT_EQ(::stat(clip.c_str(), &st), 0);
    EXPECT_EQ(header.m_Texts[CAudioFileHeader::FileSizeAtIngest], std::to_string(st.st_size));
    EXPECT_EQ(header.m_nIngestSize, st.st_size);

    // The next probe loads the index: no build, same answer.
    const int builds = m_Board.Count("StradisDecoderSettings_Index_Init");
    CAudioFileHeader again;
    ASSERT_TRUE(again.ReadHeader(clip, true));
    EXPECT_EQ(again.LengthInMS, 4000);
    EXPECT_EQ(m_Board.Count("StradisDecoderSettings_Index_Init"), builds + 1);
    EXPECT_EQ(m_Board.Count("StradisDecoderSettings_Create"), m_Board.Count("StradisDecoderSettings_Delete"));
    EXPECT_EQ(m_Board.Count("StradisDecoder_Create"), m_Board.Count("StradisDecoder_Delete") + 1)
        << "only the engine's own board handle stays open";
}

TEST_F(StradisProbeTest, AStoppedBuildFailsTheProbe)
{
    const std::string clip = CopyClip("a.mpg", "stopped.mpg");
    m_Board.AddFault("Index_Init", STRADIS_INDEX_BUILD, 0, 25);
    CAudioFileHeader header;
    EXPECT_FALSE(header.ReadHeader(clip, true));
    EXPECT_EQ(header.LengthInMS, 0);
    struct stat st;
    EXPECT_NE(::stat((m_Out / "stopped.stx").c_str(), &st), 0);
}

TEST_F(StradisProbeTest, ProbeDuringPlayLeavesTheClipOnAir)
{
    CQueue* e = NewEntry("a.mpg");
    StartPlay(e);
    ASSERT_TRUE(Poll(e, 400));
    CAudioFileHeader header;
    ASSERT_TRUE(header.ReadHeader(CopyClip("b.mpg", "other.mpg"), true));
    EXPECT_EQ(header.LengthInMS, 1600);
    EXPECT_EQ(m_Board.State(), STRADIS_BOARD_PLAYING);
    EXPECT_EQ(m_Board.QueuedFiles(), 1);
    ASSERT_TRUE(Poll(e, 400));
    EXPECT_EQ(e->m_n64CurrentFrame, 20);
    EXPECT_EQ(m_Board.ShownFrame(), 20);
    Cleanup(e);
}

// The index build reports every percent and stops when its callback says so.
TEST_F(StradisProbeTest, IndexBuildReportsEachPercentAndStopsOnRequest)
{
    const std::string clip = CopyClip("long_gop.mpg", "cancel.mpg");
    CStradisLibrary& lib = CStradisLibrary::Instance();
    const StradisHandle board = lib.DecoderCreate(0);
    const StradisHandle settings = lib.SettingsCreate(-1);
    ASSERT_EQ(lib.FileOpen(board, clip, settings), 0);
    struct Seen
    {
        std::vector<int> percents;
    } seen;
    auto progress = [](int32_t percent, void* context) -> int {
        static_cast<Seen*>(context)->percents.push_back(percent);
        return percent >= 10 ? 1 : 0;
    };
    EXPECT_NE(lib.IndexInit(settings, STRADIS_INDEX_BUILD, progress, &seen, m_Out.Path() + "/", "cancel.stx"), 0);
    EXPECT_EQ(lib.GetErrorText(lib.GetLastError()), "Index building stopped");
    std::vector<int> expected;
    for (int p = 0; p <= 10; ++p)
        expected.push_back(p);
    EXPECT_EQ(seen.percents, expected);
    struct stat st;
    EXPECT_NE(::stat((m_Out / "cancel.stx").c_str(), &st), 0) << "nothing stored";
    EXPECT_EQ(lib.FileClose(board, settings), 0);
    EXPECT_EQ(lib.SettingsDelete(settings), 0);
    lib.DecoderDelete(board);
}
} // namespace
