// What the operator's commands need of the application: the local sequence,
// the command list their lines join (also before the first tick), the channel
// a stop names, and Reset.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "queue_app_fixture.h"

namespace
{
// A successful stat is taken as the path existing, whatever kind of file it is.
bool Exists(const std::string& path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0;
}
} // namespace

class AppLocalCommandsTest : public QueueAppTest
{
protected:
    // Queues an entry through the fixture's Queue helper and takes the entry appended last to the
    // queue array. When a slot pointer is passed, the entry is also stored there.
    CQueue* Add(int32_t ch, int32_t seq, const std::string& name, CQueue** ppSlot = nullptr)
    {
        Queue(ch, seq, 0, "Level=Queue;Filename=X:\\" + name + ";");
        CQueue* e = m_app->m_QueueArray.back();
        if (ppSlot)
            *ppSlot = e;
        return e;
    }
};

// The local sequence begins at 6000 and grows by one per take; AppendLocalCommand puts the line at
// the back of the socket's command list.
TEST_F(AppLocalCommandsTest, SequenceStartsAt6000AndLinesJoinTheCommandList)
{
    EXPECT_EQ(m_app->TakeLocalSequence(), 6000);
    EXPECT_EQ(m_app->TakeLocalSequence(), 6001);
    m_app->AppendLocalCommand("C 0 6002 0 ClearQueue");
    EXPECT_EQ(m_app->m_pSocket->m_saCommandList.back(), "C 0 6002 0 ClearQueue");
}

// Without a socket, AppendLocalCommand keeps the line in m_saEarlyLocalCommands;
// CreateCommandSocket moves it into the new socket's command list and empties the early list.
TEST(AppLocalCommands, ALineMadeBeforeTheSocketWaitsForIt)
{
    CCardovellineApp app;
    app.m_strThisPCsIP = "127.0.0.1";
    app.m_strIncomingPort = "0";
    app.AppendLocalCommand("C 0 6000 0 StopAllOperations");
    ASSERT_EQ(app.m_pSocket, nullptr);
    app.CreateCommandSocket();
    ASSERT_NE(app.m_pSocket, nullptr);
    EXPECT_EQ(app.m_pSocket->m_saCommandList, std::deque<std::string>{"C 0 6000 0 StopAllOperations"});
    EXPECT_TRUE(app.m_saEarlyLocalCommands.empty());
}

// StopChannel returns 0 with no busy slot. Otherwise it returns the channel of the first set slot
// in the order play, buffer, copy, background copy, so each slot added here outranks the ones set
// before it.
TEST_F(AppLocalCommandsTest, StopNamesTheFirstBusySlotsChannel)
{
    EXPECT_EQ(m_app->StopChannel(), 0);
    Add(7, 1, "bg.mpg", &m_app->m_pBackgroundCopyQueueEntry);
    EXPECT_EQ(m_app->StopChannel(), 7);
    Add(5, 2, "copy.mpg", &m_app->m_pCopyQueueEntry);
    EXPECT_EQ(m_app->StopChannel(), 5);
    Add(4, 3, "buf.mpg", &m_app->m_pBufferQueueEntry);
    EXPECT_EQ(m_app->StopChannel(), 4);
    Add(3, 4, "play.mpg", &m_app->m_pPlayQueueEntry);
    EXPECT_EQ(m_app->StopChannel(), 3);
    Add(9, 5, "held.mpg", &m_app->m_pLastFrameQueueEntry); // the held frame does not count
    EXPECT_EQ(m_app->StopChannel(), 3);
    m_app->m_pPlayQueueEntry = m_app->m_pBufferQueueEntry = m_app->m_pCopyQueueEntry = nullptr;
    m_app->m_pBackgroundCopyQueueEntry = m_app->m_pLastFrameQueueEntry = nullptr;
}

TEST_F(AppLocalCommandsTest, ResetEmptiesTheQueueAndEverySlotAndStopsARunningCopy)
{
    testsupport::WriteFile(m_strShare + "/big.mpg", std::string(40 * 262140, 'b'));
    Queue(1, 1, 1, "Level=Copy;Filename=\\\\server\\share\\big.mpg;");
    CQueue* pCopy = Entry(0);
    // The chunk delay slows the copy so it is still busy when Reset starts.
    pCopy->m_CopyJob.m_nChunkDelayMS = 50;
    m_app->ProcessCopyQueue(&m_app->m_pCopyQueueEntry, false); // choose
    m_app->ProcessCopyQueue(&m_app->m_pCopyQueueEntry, false); // start
    ASSERT_TRUE(pCopy->m_CopyJob.IsBusy());

    CQueue* pPlay = Add(2, 2, "play.mpg", &m_app->m_pPlayQueueEntry);
    auto* playScript = GiveFakeEngine(pPlay);
    pPlay->m_eQueueStatus = QST_PLAYING;
    CQueue* pBuffer = Add(2, 3, "buf.mpg", &m_app->m_pBufferQueueEntry);
    auto* bufferScript = GiveFakeEngine(pBuffer);
    Add(2, 4, "queued.mpg");
    Add(2, 5, "held.mpg", &m_app->m_pLastFrameQueueEntry);
    m_app->m_strCaption = "play.mpg\nTime Left: 00:00:10";
    m_app->m_saHistory.clear();
    // Earlier history and sent lines are dropped so the checks see only what Reset produced.
    TakeSent(); // the Queue commands' own answers

    const auto start = std::chrono::steady_clock::now();
    // Reset must stop the running copy rather than wait for it to finish, so it returns well
    // within five seconds.
    m_app->ResetQueue();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    EXPECT_TRUE(m_app->m_QueueArray.empty());
    for (const CQueue* slot : m_app->SlotEntries())
        EXPECT_EQ(slot, nullptr);
    ASSERT_FALSE(playScript->calls.empty());
    EXPECT_EQ(playScript->calls.back(), "CleanupPlay stopping play");
    EXPECT_EQ(bufferScript->calls.back(), "CleanupPlay stopping play");
    EXPECT_EQ(playScript->nDestroyed, 1);
    EXPECT_EQ(m_app->m_saHistory, std::deque<std::string>{"Reset Complete"});
    EXPECT_TRUE(m_app->m_strCaption.empty());
    // Neither the copy's destination nor its temporary file may remain in the cache folder.
    EXPECT_FALSE(Exists(m_strCache + "/big.mpg"));
    EXPECT_FALSE(Exists(CopyTempNameFor(m_strCache + "/big.mpg")));
    const std::vector<std::string> sent = TakeSent();
    EXPECT_TRUE(sent.empty()) << "Reset answers no client: " << (sent.empty() ? "" : sent[0]);
}
