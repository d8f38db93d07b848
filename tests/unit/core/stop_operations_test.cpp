/*
 * Tests the stop commands of the queue application: StopAllOperationsCommand, its channel sweep
 * StopAllOperations, StopCurrentPlay and StopQueueEntryCommand. Each is checked through entry
 * statuses, the play, buffer, last-frame and copy lanes, the engine call scripts, and the exact
 * reply lines taken from the fixture. A ManualClock is moved by hand to test the one-second guard
 * on repeated StopAllOperations. The copy tests start real worker threads by calling
 * ProcessCopyQueue twice, once to choose an entry and once to start it. They then pin how a stop
 * aborts, waits and answers, including for workers that outlive the wait, for shutdown and for the
 * order of replies on the wire.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "queue_app_fixture.h"
#include "support/manual_clock.h"

namespace
{
bool Exists(const std::string& path)
{
    // True when stat succeeds, for a file or a folder alike.
    struct stat st{};
    return stat(path.c_str(), &st) == 0;
}
} // namespace

class StopOperationsTest : public QueueAppTest
{
protected:
    // An entry at a status, with a scripted engine, optionally in a slot.
    CQueue* Add(int32_t ch, int32_t seq, const std::string& name, eQueueLevel level, eQueueStatus status,
                CQueue** ppSlot = nullptr, testsupport::FakeGraph::Script** ppScript = nullptr)
    {
        // Queued at level Queue under X:\name, then set straight to the level and status under
        // test.
        Queue(ch, seq, 0, "Level=Queue;Filename=X:\\" + name + ";");
        CQueue* e = m_app->m_QueueArray.back();
        e->m_eQueueLevelDesired = level;
        e->m_eQueueStatus = status;
        // GiveFakeEngine attaches a scripted engine and returns its Script, which tests use to
        // read engine calls and to set stop results.
        auto* script = GiveFakeEngine(e);
        if (ppScript)
            *ppScript = script;
        if (ppSlot)
            *ppSlot = e;
        // Discards the setup's replies, so each test sees only the replies of the call under test.
        TakeSent();
        return e;
    }
    // Time moves only when a test calls Advance, so the one-second guard can be tested to the
    // millisecond.
    testsupport::ManualClock m_clock{1000000, 1700000000};
};

TEST_F(StopOperationsTest, StopAllStopsPlayAndBufferAndHoldsTheOtherLevels)
{
    testsupport::FakeGraph::Script *pPlayScript = nullptr, *pBufferScript = nullptr;
    CQueue* pPlay = Add(1, 10, "play.mpg", QL_PLAY, QST_PLAYING, &m_app->m_pPlayQueueEntry, &pPlayScript);
    CQueue* pBuffer = Add(1, 11, "buf.mpg", QL_BUFFER, QST_BUFFERED, &m_app->m_pBufferQueueEntry, &pBufferScript);
    CQueue* pWaiting = Add(2, 12, "wait.mpg", QL_PLAY, QST_COPIED);
    CQueue* pHeld = Add(2, 13, "held.mpg", QL_PLAY, QST_PLAYED, &m_app->m_pLastFrameQueueEntry);
    // Only the buffer engine's stop is scripted to succeed.
    pBufferScript->bStopResult = true;

    // Channel 1, sequence 50, request 60: the command's R2 carries these numbers.
    EXPECT_TRUE(m_app->StopAllOperationsCommand(1, 50, 60));
    EXPECT_EQ(m_app->m_pPlayQueueEntry, nullptr);
    EXPECT_EQ(m_app->m_pBufferQueueEntry, nullptr);
    EXPECT_EQ(m_app->m_pLastFrameQueueEntry, nullptr);
    EXPECT_EQ(pPlay->m_eQueueStatus, QST_PLAYED);
    EXPECT_EQ(pBuffer->m_eQueueStatus, QST_PLAYED);
    EXPECT_EQ(pWaiting->m_eQueueLevelDesired, QL_COPY); // not buffered until asked again
    EXPECT_EQ(pHeld->m_eQueueStatus, QST_PLAYED);
    // Each engine sees StopCurrentPlay and then CleanupPlay, whose reason text names play or
    // Buffer.
    EXPECT_EQ(pPlayScript->calls, (std::vector<std::string>{"StopCurrentPlay", "CleanupPlay stopping play"}));
    EXPECT_EQ(pBufferScript->calls, (std::vector<std::string>{"StopCurrentPlay", "CleanupPlay stopping Buffer"}));
    // The command's own R2 comes first; the play entry's R0 is left for the tick.
    EXPECT_EQ(TakeSent(), (std::vector<std::string>{"R2 1 11 0 Successfully stopped the current Buffer.",
                                                    "R2 1 50 60 Success. Stopped Current Play."}));
    // The play entry's R0 waits in m_strPendingMessage; the last played file is recorded and the
    // caption is left empty.
    EXPECT_EQ(m_app->m_strPendingMessage, "R0 1 10 0 Stopped Play because of StopAllOperations.");
    EXPECT_EQ(m_app->m_strLastPlayedFile, "play.mpg");
    EXPECT_TRUE(m_app->m_strCaption.empty());
}

TEST_F(StopOperationsTest, OneSecondGuardPerChannelIncludingOutsideZeroToTwo)
{
    // For each channel: a stop that goes through, one 999 ms later that is ignored, then one 2 ms
    // after that (1001 ms in all) that stops again.
    for (int32_t ch : {0, 1, 999, -5})
    {
        SCOPED_TRACE(ch);
        Add(ch, 1, "p" + std::to_string(ch) + ".mpg", QL_PLAY, QST_PLAYING, &m_app->m_pPlayQueueEntry);
        m_app->StopAllOperationsCommand(ch, 2, 3);
        EXPECT_EQ(m_app->m_pPlayQueueEntry, nullptr);
        EXPECT_EQ(TakeSent().back(), "R2 " + std::to_string(ch) + " 2 3 Success. Stopped Current Play.");
        // The pending R0 is cleared by hand, so the next round starts with no message.
        m_app->m_strPendingMessage.clear();

        // Within the second: answered, nothing stopped.
        CQueue* pNext = Add(ch, 4, "q" + std::to_string(ch) + ".mpg", QL_PLAY, QST_PLAYING,
                            &m_app->m_pPlayQueueEntry);
        m_clock.Advance(999);
        m_app->StopAllOperationsCommand(ch, 5, 6);
        EXPECT_EQ(TakeSent(), std::vector<std::string>{
                                  "R2 " + std::to_string(ch) +
                                  " 5 6 Success. StopAllOperations command being ignored because it came within 1 "
                                  "second."});
        // The new play entry is still in its lane: an ignored command stops nothing.
        EXPECT_EQ(m_app->m_pPlayQueueEntry, pNext);

        // After it: stopped.
        m_clock.Advance(2);
        m_app->StopAllOperationsCommand(ch, 7, 8);
        EXPECT_EQ(m_app->m_pPlayQueueEntry, nullptr);
        EXPECT_EQ(TakeSent().back(), "R2 " + std::to_string(ch) + " 7 8 Success. Stopped Current Play.");
        m_app->m_strPendingMessage.clear();
    }
}

TEST_F(StopOperationsTest, TheChannelSweepStopsThatChannelsLiveEntries)
{
    // Entries in QST_BUFFER_INIT_RETRY are live; the QST_DONE entry and the entry on channel 4
    // must stay untouched.
    CQueue* pMine = Add(3, 1, "a.mpg", QL_PLAY, QST_BUFFER_INIT_RETRY);
    CQueue* pOther = Add(4, 1, "b.mpg", QL_PLAY, QST_BUFFER_INIT_RETRY);
    CQueue* pDone = Add(3, 2, "c.mpg", QL_PLAY, QST_DONE);
    m_app->StopAllOperations(3);
    EXPECT_EQ(pMine->m_eQueueLevelDesired, QL_QUEUE);
    EXPECT_EQ(pOther->m_eQueueLevelDesired, QL_PLAY);
    EXPECT_EQ(pDone->m_eQueueLevelDesired, QL_PLAY);
    // Only the live entry on channel 3 goes back to QL_QUEUE and gets the sweep's R0.
    EXPECT_EQ(TakeSent(), std::vector<std::string>{"R0 3 1 0 Stopped because of StopAllOperations 7."});
}

TEST_F(StopOperationsTest, StopCurrentPlayAnswersR2ThenR0)
{
    testsupport::FakeGraph::Script* pScript = nullptr;
    CQueue* e = Add(0, 1, "a.mpg", QL_PLAY, QST_PLAYING, &m_app->m_pPlayQueueEntry, &pScript);
    // On success the order is the stop's R2 first, then the entry's R0.
    m_app->StopCurrentPlay(false);
    EXPECT_EQ(e->m_eQueueStatus, QST_PLAYED);
    EXPECT_EQ(m_app->m_pPlayQueueEntry, nullptr);
    EXPECT_EQ(TakeSent(), (std::vector<std::string>{"R2 0 1 0 Successfully stopped the current play.",
                                                    "R0 0 1 0 Stopped Play because of StopCurrentPlay."}));

    // An engine whose stop fails: the error, then the no-entry R2.
    CQueue* f = Add(0, 2, "b.mpg", QL_PLAY, QST_PLAYING, &m_app->m_pPlayQueueEntry, &pScript);
    pScript->bStopResult = false;
    pScript->strFailureText = "Can't stop.\nReally.";
    m_app->StopCurrentPlay(false);
    EXPECT_EQ(f->m_eQueueStatus, QST_ERROR);
    // The line break in the failure text becomes a space and the filename is appended; with no
    // entry left to name, the R2 goes out with the numbers 99 9999 9999.
    EXPECT_EQ(TakeSent(), (std::vector<std::string>{"R0 0 2 0 Error. Can't stop. Really. For filename b.mpg",
                                                    "R2 99 9999 9999 Successfully stopped the current play."}));
}

TEST_F(StopOperationsTest, StopQueueEntryTable)
{
    // Waiting in the queue.
    CQueue* pWaiting = Add(0, 1, "w.mpg", QL_PLAY, QST_COPIED);
    // The filename matches without case, and the Message text becomes the abort reason.
    m_app->StopQueueEntryCommand(0, 1, 0, "Filename=X:\\W.MPG;Message=operator request;");
    EXPECT_EQ(pWaiting->m_eQueueStatus, QST_ERROR);
    EXPECT_EQ(TakeSent(), std::vector<std::string>{"R0 0 1 0 Aborted due to operator request."});

    // Playing.
    testsupport::FakeGraph::Script* pScript = nullptr;
    CQueue* pPlaying = Add(0, 2, "p.mpg", QL_PLAY, QST_PLAYING, &m_app->m_pPlayQueueEntry, &pScript);
    m_app->StopQueueEntryCommand(0, 2, 0, "Filename=X:\\p.mpg;");
    EXPECT_EQ(pPlaying->m_eQueueStatus, QST_ERROR);
    EXPECT_EQ(m_app->m_pPlayQueueEntry, nullptr);
    // A playing entry gets only CleanupPlay, with no StopCurrentPlay before it.
    EXPECT_EQ(pScript->calls, std::vector<std::string>{"CleanupPlay playing"});
    EXPECT_EQ(TakeSent(), std::vector<std::string>{"R0 0 2 0 Aborted Playing due to StopQueueEntry command."});

    // Buffering: everything else stops too.
    CQueue* pOtherPlay = Add(5, 9, "o.mpg", QL_PLAY, QST_PLAYING, &m_app->m_pPlayQueueEntry);
    CQueue* pBuffering = Add(0, 3, "b.mpg", QL_BUFFER, QST_BUFFER_INIT_RETRY, &m_app->m_pBufferQueueEntry);
    m_app->StopQueueEntryCommand(0, 3, 0, "Filename=X:\\b.mpg;");
    EXPECT_EQ(pBuffering->m_eQueueStatus, QST_ERROR);
    EXPECT_EQ(m_app->m_pBufferQueueEntry, nullptr);
    EXPECT_EQ(m_app->m_pPlayQueueEntry, nullptr);
    EXPECT_EQ(pOtherPlay->m_eQueueStatus, QST_PLAYED);
    // Only the first reply is pinned, the buffering entry's R0.
    EXPECT_EQ(TakeSent().front(), "R0 0 3 0 Aborted Buffering due to StopQueueEntry command.");

    // No such entry (other numbers, other name): nothing at all.
    m_app->StopQueueEntryCommand(0, 1, 1, "Filename=X:\\w.mpg;");
    m_app->StopQueueEntryCommand(0, 1, 0, "Filename=X:\\x.mpg;");
    EXPECT_TRUE(TakeSent().empty());
}

TEST_F(StopOperationsTest, StopQueueEntryDuringALargeCopyLeavesNoFile)
{
    // A file of 40 × 262140 bytes, copied with a 50 ms pause per chunk, keeps the worker busy long
    // enough to be stopped midway.
    testsupport::WriteFile(m_strShare + "/big.mpg", std::string(40 * 262140, 'b'));
    Queue(0, 1, 1, "Level=Copy;Filename=\\\\server\\share\\big.mpg;");
    CQueue* e = Entry(0);
    e->m_CopyJob.m_nChunkDelayMS = 50;
    m_app->ProcessCopyQueue(&m_app->m_pCopyQueueEntry, false); // choose
    m_app->ProcessCopyQueue(&m_app->m_pCopyQueueEntry, false); // start
    ASSERT_EQ(e->m_eQueueStatus, QST_COPYING_ORIG);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Waits up to 20 s for the first bytes, so the stop comes after writing has begun.
    while (e->m_CopyJob.m_n64BytesDone.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GT(e->m_CopyJob.m_n64BytesDone.load(), 0);
    m_app->StopQueueEntryCommand(0, 1, 1, "Filename=\\\\server\\share\\big.mpg;");
    EXPECT_EQ(e->m_eQueueStatus, QST_ERROR);
    EXPECT_EQ(m_app->m_pCopyQueueEntry, nullptr);
    EXPECT_FALSE(e->m_CopyJob.IsBusy());
    // The stop waited for the worker to end: it is no longer busy and reports COPY_ABORTED.
    EXPECT_EQ(e->m_CopyJob.m_nResult.load(), COPY_ABORTED);
    EXPECT_FALSE(Exists(m_strCache + "/big.mpg"));
    // Neither the final cache file nor its temporary name is left behind.
    EXPECT_FALSE(Exists(CopyTempNameFor(m_strCache + "/big.mpg")));
    // The stopped copy's request ends in its one final reply.
    EXPECT_EQ(TakeSent(), std::vector<std::string>{"R0 0 1 1 Aborted due to StopQueueEntry command."});
}

TEST_F(StopOperationsTest, AWorkerThatOutlivesTheWaitKeepsItsLaneAndEntry)
{
    // A worker held up in its source look-up (long retry delay) does not see the abort within the wait.
    Queue(0, 1, 1, "Level=Copy;Filename=\\\\server\\share\\absent.mpg;");
    CQueue* e = Entry(0);
    e->m_CopyJob.m_nRetryDelayMS = 1500;
    m_app->ProcessCopyQueue(&m_app->m_pCopyQueueEntry, false);
    m_app->ProcessCopyQueue(&m_app->m_pCopyQueueEntry, false);
    ASSERT_TRUE(e->m_CopyJob.IsBusy());
    m_app->StopQueueEntryCommand(0, 1, 1, "Filename=\\\\server\\share\\absent.mpg;");
    EXPECT_EQ(e->m_eQueueStatus, QST_ERROR);
    ASSERT_TRUE(e->m_CopyJob.IsBusy());
    // Still busy: the lane holds it, it cannot be deleted, the Queue command leaves it alone.
    EXPECT_EQ(m_app->m_pCopyQueueEntry, e);
    EXPECT_FALSE(m_app->CanDeleteEntry(e));
    m_app->ProcessCopyQueue(&m_app->m_pCopyQueueEntry, false);
    EXPECT_EQ(m_app->m_pCopyQueueEntry, e);
    EXPECT_FALSE(Queue(0, 1, 1, "Level=Copy;Filename=\\\\server\\share\\absent.mpg;"));
    EXPECT_EQ(e->m_eQueueStatus, QST_ERROR);
    // Once the worker ended, the lane lets go.
    ASSERT_TRUE(RunLaneUntilIdle(false));
    EXPECT_FALSE(e->m_CopyJob.IsBusy());
    EXPECT_TRUE(m_app->CanDeleteEntry(e));
    EXPECT_EQ(e->m_eQueueStatus, QST_ERROR);
}

// A worker still running after the stop's one-second wait has its request
// answered by the stop's R0 alone: the failure it meets later (here its
// destination folder is gone) goes to the technical log only. For both stops.
TEST_F(StopOperationsTest, AWorkerThatOutlivesTheWaitSendsNoR0AfterTheStops)
{
    // The technical log is on, so the unsent R0 can be found later in the files under the test
    // folder.
    m_app->m_bTechLogEnable = true;
    // One case per stop, the single-entry command and the sweep, each with the abort R0 it must
    // send.
    const struct
    {
        int32_t nSequence;
        const char* name;
        const char* command;
        const char* aborted;
    } cases[] = {
        {1, "late1.mpg", "C 0 1 1 StopQueueEntry Filename=\\\\server\\share\\late1.mpg;",
         "R0 0 1 1 Aborted due to StopQueueEntry command."},
        {2, "late2.mpg", "C 0 9 9 StopAllOperations", "R0 0 2 1 Aborted due to StopAllOperations."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.command);
        const std::string line = "Level=Copy;Filename=\\\\server\\share\\" + std::string(c.name) + ";";
        const std::string numbers = "0 " + std::to_string(c.nSequence) + " 1 ";
        Queue(0, c.nSequence, 1, line);
        CQueue* e = m_app->m_QueueArray.back();
        // Held in its source look-up well past the stop's wait.
        e->m_CopyJob.m_nRetryDelayMS = 3000;
        m_app->ProcessCopyQueue(&m_app->m_pCopyQueueEntry, false);
        m_app->ProcessCopyQueue(&m_app->m_pCopyQueueEntry, false);
        ASSERT_TRUE(e->m_CopyJob.IsBusy());
        // Discards earlier replies; the replies taken below are filtered down to R0 lines.
        TakeSent();
        m_app->InterpretCommand(c.command);
        ASSERT_TRUE(e->m_CopyJob.IsBusy());
        // The source appears and the cache folder goes: the worker's second
        // look-up finds the clip, and its destination fails.
        testsupport::WriteFile(m_strShare + "/" + c.name, "late");
        // remove_all returns the number of items removed, so more than zero shows the cache folder
        // existed and is now gone.
        ASSERT_GT(std::filesystem::remove_all(m_strCache), 0u);
        ASSERT_TRUE(RunLaneUntilIdle(false));
        // The cache folder is made again for the copy queued anew below.
        mkdir(m_strCache.c_str(), 0755);
        EXPECT_EQ(e->m_eQueueStatus, QST_ERROR);
        std::vector<std::string> sent = TakeSent();
        sent.erase(std::remove_if(sent.begin(), sent.end(), [](const std::string& l) { return l.rfind("R0 ", 0) != 0; }),
                   sent.end());
        EXPECT_EQ(sent, std::vector<std::string>{c.aborted});
        // The worker's later failure is found in the technical log under its not-sent note, not
        // among the sent replies.
        EXPECT_NE(testsupport::ReadFilesIn(m_dir.Path())
                      .find("Not sent, the copy's failure was answered already: R0 " + numbers +
                            "Error. Can't open dest filename"),
                  std::string::npos);
        // The line sent again answers "Operation Failed." and copies anew.
        Queue(0, c.nSequence, 1, line);
        // The entry is still in QST_ERROR from the stop, so the same line first answers Operation
        // Failed and then copies anew.
        EXPECT_EQ(TakeSent(), std::vector<std::string>{"R0 " + numbers + "Operation Failed."});
        ASSERT_TRUE(RunLaneUntilIdle(false));
        // The new copy holds the four bytes "late" written to the share above.
        EXPECT_EQ(testsupport::ReadFile(m_strCache + "/" + c.name), "late");
        // The successful copy adds no reply.
        EXPECT_TRUE(TakeSent().empty());
    }
}

// A copy whose worker ended (source missing) just before a StopAllOperations,
// its outcome not yet read by the copy pass, ends in its error when the stop
// is taken up: the stop answers it, and nothing else does.
TEST_F(StopOperationsTest, StopAllAnswersACopyWhoseWorkerEndedBeforeThePassReadIt)
{
    Queue(0, 1, 1, "Level=Copy;Filename=\\\\server\\share\\gone.mpg;");
    CQueue* e = Entry(0);
    // Choose, then start the worker.
    m_app->ProcessCopyQueue(&m_app->m_pCopyQueueEntry, false);
    m_app->ProcessCopyQueue(&m_app->m_pCopyQueueEntry, false);
    ASSERT_EQ(e->m_eQueueStatus, QST_COPYING_ORIG);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits until the worker ends by itself, its source being absent, before any pass reads its
    // outcome.
    while (e->m_CopyJob.IsBusy() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(e->m_CopyJob.IsBusy());
    m_app->StopAllOperations(0);
    ASSERT_TRUE(RunLaneUntilIdle(false));
    EXPECT_EQ(e->m_eQueueStatus, QST_ERROR);
    // Exactly one reply: the stop's R0, with no second error reply from the copy pass.
    EXPECT_EQ(TakeSent(), std::vector<std::string>{"R0 0 1 1 Aborted due to StopAllOperations."});
}

TEST_F(StopOperationsTest, ShutdownAbortsAndJoinsRunningCopiesOnBothLanes)
{
    testsupport::WriteFile(m_strShare + "/big1.mpg", std::string(40 * 262140, '1'));
    testsupport::WriteFile(m_strShare + "/big2.mpg", std::string(40 * 262140, '2'));
    Queue(0, 1, 1, "Level=Copy;Filename=\\\\server\\share\\big1.mpg;");
    // The Background flag puts the second copy on the background lane.
    Queue(0, 2, 1, "Level=Copy;Filename=\\\\server\\share\\big2.mpg;Background;");
    for (CQueue* e : m_app->m_QueueArray)
        e->m_CopyJob.m_nChunkDelayMS = 50;
    // Two rounds on each lane: choose, then start.
    for (int i = 0; i < 2; ++i)
    {
        m_app->ProcessCopyQueue(&m_app->m_pCopyQueueEntry, false);
        m_app->ProcessCopyQueue(&m_app->m_pBackgroundCopyQueueEntry, true);
    }
    ASSERT_TRUE(Entry(0)->m_CopyJob.IsBusy());
    ASSERT_TRUE(Entry(1)->m_CopyJob.IsBusy());
    const auto start = std::chrono::steady_clock::now();
    // Destroying the application must abort and join both workers in under 5 s instead of letting
    // them copy the whole file.
    m_app.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    for (const char* name : {"big1.mpg", "big2.mpg"})
    {
        // Neither lane leaves its final file or its temporary file behind.
        EXPECT_FALSE(Exists(m_strCache + "/" + name)) << name;
        EXPECT_FALSE(Exists(CopyTempNameFor(m_strCache + "/" + name))) << name;
    }
}

TEST_F(StopOperationsTest, OnTheWireTheCommandsR2ComesBeforeThePlayEntrysR0)
{
    Add(1, 10, "play.mpg", QL_PLAY, QST_PLAYING, &m_app->m_pPlayQueueEntry);
    // RunCommandLine sends the pending R0 after the command's R2, so both go out in that order and
    // nothing stays pending.
    m_app->RunCommandLine("C 999 50 60 StopAllOperations");
    const std::vector<std::string> sent = TakeSent();
    EXPECT_EQ(sent, (std::vector<std::string>{"R2 999 50 60 Success. Stopped Current Play.",
                                              "R0 1 10 0 Stopped Play because of StopAllOperations."}));
    EXPECT_TRUE(m_app->m_strPendingMessage.empty());
    // Within the second for channel 999: answered, nothing pending, nothing stopped.
    CQueue* pNext = Add(1, 11, "next.mpg", QL_PLAY, QST_PLAYING, &m_app->m_pPlayQueueEntry);
    // A second command on channel 999 within the same second is ignored.
    m_app->RunCommandLine("C 999 51 61 StopAllOperations");
    EXPECT_EQ(TakeSent(), std::vector<std::string>{"R2 999 51 61 Success. StopAllOperations command being ignored "
                                                   "because it came within 1 second."});
    EXPECT_EQ(m_app->m_pPlayQueueEntry, pNext);
}
