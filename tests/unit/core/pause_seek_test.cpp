/*
 * Checks the application's pause and seek commands against one queued Play entry on the mapped
 * drive, driven through a scripted engine. The fixture's set-up fixes a length of 3 s and a
 * position of 0.5 s. Each table case then sets the entry's status and the engine's scripted
 * result, runs the command, and compares the return value, the reply lines read back from the
 * command socket and the engine calls. Further tests cover requests that match no entry, an entry
 * without an engine, and which slot a finished entry ends up in after a seek.
 */
#include <gtest/gtest.h>

#include "queue_app_fixture.h"

class PauseSeekTest : public QueueAppTest
{
protected:
    void SetUp() override
    {
        QueueAppTest::SetUp();
        // A drive path with the fixture's local cache is marked copied at once, so the entry needs
        // no copy pass before the tests use it.
        Queue(0, 6001, 7, "Level=Play;Filename=X:\\a.mpg;");
        m_pEntry = Entry(0);
        // The scripted engine records each call as a string in `calls` and returns the scripted
        // results that each case sets.
        m_pScript = GiveFakeEngine(m_pEntry);
        // Times are in 100-nanosecond units, so 30000000 is 3 s and 5000000 is 0.5 s.
        m_pEntry->m_n64LengthIn100NanoSeconds = 30000000;        // 3 s
        m_pEntry->m_n64CurrentTimeIn100NanoSeconds = 5000000;    // 0.5 s
        m_pEntry->m_n64CurrentFrame = 15;
        // Drops the queue reply so that each case reads only its own lines.
        TakeSent();
    }
    CQueue* m_pEntry = nullptr;
    testsupport::FakeGraph::Script* m_pScript = nullptr;
};

TEST_F(PauseSeekTest, PauseTable)
{
    // The time left is the length minus the current time: 3 s − 0.5 s = 2.5 s, shown as
    // 00:00:02.500 together with frame 15.
    const std::string timeLeft = "R3 0 6001 7 Time Left: 00:00:02.500 Current Frame: 000015";
    struct Case
    {
        const char* params;
        eQueueStatus status;
        bool engineResult;
        std::vector<std::string> sent;
        // An empty string means the case expects no engine call at all.
        const char* call; // "" for none
        // The expected return value: true when the command reached the engine, even when the
        // engine failed, and false when it was refused.
        bool normalEnd;
    };
    const std::vector<Case> cases = {
        {"Pause;", QST_PLAYING, true, {"R2 0 6001 7 Paused.", timeLeft}, "Pause 1", true},
        {"Restart;", QST_PAUSED, true, {"R2 0 6001 7 Unpaused.", timeLeft}, "Pause 0", true},
        {"Restart;Pause;", QST_PLAYING, true, {"R2 0 6001 7 Paused.", timeLeft}, "Pause 1", true},
        {"Pause;Restart;", QST_PAUSED, true, {"R2 0 6001 7 Unpaused.", timeLeft}, "Pause 0", true},
        {"", QST_PAUSED, true, {"R2 0 6001 7 Unpaused.", timeLeft}, "Pause 0", true},
        {"Pause;", QST_PLAYING, false, {"R0 0 6001 7 Error. Scripted failure.", timeLeft}, "Pause 1", true},
        // Refusals: one R0, no time-left line, no engine call.
        {"Pause;", QST_PAUSED, true, {"R0 0 6001 7 Error. Can't pause. File is already paused."}, "", false},
        {"", QST_PLAYING, true, {"R0 0 6001 7 Error. Can't unpause. File is already playing."}, "", false},
        {"Restart;", QST_PLAYED, true, {"R0 0 6001 7 Error. Can't unpause. File is already finished."}, "", false},
        {"Restart;", QST_RECORDING, true, {"R0 0 6001 7 Error. Can't unpause. File is already recording."}, "",
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.params) + " status " + std::to_string(c.status));
        m_pEntry->m_eQueueStatus = c.status;
        // The scripted result is changed only after the status is set, so each case sees just its
        // own engine answer.
        m_pScript->bPauseResult = c.engineResult;
        // Clears the calls left by the earlier case so that only this command's call is compared.
        m_pScript->calls.clear();
        EXPECT_EQ(m_app->PauseCommand(0, 6001, 7, c.params), c.normalEnd);
        EXPECT_EQ(TakeSent(), c.sent);
        // The empty call string maps to an empty call list.
        EXPECT_EQ(m_pScript->calls, *c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
    }
}

TEST_F(PauseSeekTest, NoEntryFoundForPauseOrSeek)
{
    // The file name is not compared, the numbers are.
    EXPECT_FALSE(m_app->PauseCommand(0, 6001, 8, "Pause;"));
    // The first request differs from the entry only in its last number (8 instead of 7) and this
    // one only in its channel (1 instead of 0), and neither one matches.
    EXPECT_FALSE(m_app->SeekCommand(1, 6001, 7, "MSFromStart=10;"));
    EXPECT_EQ(TakeSent(), (std::vector<std::string>{"R0 0 6001 8 Error. Can't pause. No file found.",
                                                    "R0 1 6001 7 Error. Can't seek. No file found."}));
    EXPECT_TRUE(m_pScript->calls.empty());
}

TEST_F(PauseSeekTest, SeekTable)
{
    struct Case
    {
        const char* params;
        eQueueStatus status;
        bool engineResult;
        int64_t playFromMS;
        eQueueStatus statusAfter;
        const char* reply;
    };
    const Case cases[] = {
        {"MSFromStart=1000;", QST_PLAYING, true, 1000, QST_PLAYING, "R2 0 6001 7 Seek Successfully completed."},
        {"MSFromStart=5000;", QST_PLAYING, true, 3000, QST_PLAYING, "R2 0 6001 7 Seek Successfully completed."},
        {"MSFromStart=-20;", QST_PAUSED, true, 0, QST_PAUSED, "R2 0 6001 7 Seek Successfully completed."},
        {"MSFromStart=abc;", QST_PAUSED, true, 0, QST_PAUSED, "R2 0 6001 7 Seek Successfully completed."},
        {"FramesFromStart=30;", QST_PLAYING, true, 1002, QST_PLAYING, "R2 0 6001 7 Seek Successfully completed."},
        {"FrameRateX1000=25000;FramesFromStart=25;", QST_PLAYING, true, 1001, QST_PLAYING,
         "R2 0 6001 7 Seek Successfully completed."},
        // Numbers beyond 32 bits stop at the limit instead of wrapping (to 1, or below 0).
        {"MSFromStart=4294967297;", QST_PLAYING, true, 3000, QST_PLAYING, "R2 0 6001 7 Seek Successfully completed."},
        {"MSFromStart=3000000000;", QST_PLAYING, true, 3000, QST_PLAYING, "R2 0 6001 7 Seek Successfully completed."},
        {"FrameRateX1000=4294967297;FramesFromStart=1;", QST_PLAYING, true, 0, QST_PLAYING,
         "R2 0 6001 7 Seek Successfully completed."},
        // A finished entry in no slot (stopped) keeps its status.
        {"MSFromStart=2000;", QST_PLAYED, true, 2000, QST_PLAYED, "R2 0 6001 7 Seek Successfully completed."},
        {"MSFromStart=1000;", QST_PLAYING, false, 1000, QST_PLAYING, "R0 0 6001 7 Error. Scripted failure."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.params);
        m_pEntry->m_eQueueStatus = c.status;
        m_pScript->bSeekResult = c.engineResult;
        m_pScript->calls.clear();
        // Resets the position before each case, because the status line sent after the reply
        // depends on it.
        m_pEntry->m_n64CurrentTimeIn100NanoSeconds = 5000000;
        EXPECT_TRUE(m_app->SeekCommand(0, 6001, 7, c.params));
        EXPECT_EQ(m_pEntry->m_n64PlayFromMS, c.playFromMS);
        EXPECT_EQ(m_pEntry->m_eQueueStatus, c.statusAfter);
        EXPECT_EQ(m_pScript->calls, std::vector<std::string>{"Seek " + std::to_string(c.playFromMS * 10000)});
        const std::vector<std::string> sent = TakeSent();
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0], c.reply);
        // Only the prefix of the time-left line is checked, since the position after a seek comes
        // from the engine.
        EXPECT_EQ(sent[1].rfind("R3 0 6001 7 Time Left: ", 0), 0u) << sent[1];
    }
}

TEST_F(PauseSeekTest, WithoutAnEngineTheCommandsAnswerAnError)
{
    // The second entry gets no fake engine, and the fixture's graph kind offers none.
    Queue(0, 6002, 7, "Level=Play;Filename=X:\\b.mpg;");
    Entry(1)->m_eQueueStatus = QST_PLAYING;
    TakeSent();
    m_app->PauseCommand(0, 6002, 7, "Pause;");
    m_app->SeekCommand(0, 6002, 7, "MSFromStart=0;");
    const std::vector<std::string> sent = TakeSent();
    // Each command sends two lines, and the error comes first in each pair.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0], "R0 0 6002 7 Error. No play-out engine for this graph kind.");
    EXPECT_EQ(sent[2], "R0 0 6002 7 Error. No play-out engine for this graph kind.");
    // The failed commands leave the status unchanged.
    EXPECT_EQ(Entry(1)->m_eQueueStatus, QST_PLAYING);
}

TEST_F(PauseSeekTest, FinishedEntryPlaysAgainOnlyWhereThePlayPassDrivesIt)
{
    enum Slot
    {
        kNone,
        kPlay,
        kLastFrame,
    };
    struct Case
    {
        const char* what;
        Slot slot;
        const char* params;
        bool engineResult;
        eQueueStatus statusAfter;
        Slot slotAfter;
    };
    const Case cases[] = {
        {"in the play slot", kPlay, "MSFromStart=2000;", true, QST_PLAYING, kPlay},
        {"in the play slot, seek failed", kPlay, "MSFromStart=2000;", false, QST_PLAYED, kPlay},
        {"held last frame goes back on air", kLastFrame, "MSFromStart=2000;", true, QST_PLAYING, kPlay},
        {"held last frame, sought to its end", kLastFrame, "MSFromStart=3000;", true, QST_PLAYED, kLastFrame},
        {"held last frame, seek failed", kLastFrame, "MSFromStart=1000;", false, QST_PLAYED, kLastFrame},
        {"stopped, in no slot", kNone, "MSFromStart=1000;", true, QST_PLAYED, kNone},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_app->m_pPlayQueueEntry = c.slot == kPlay ? m_pEntry : nullptr;
        m_app->m_pLastFrameQueueEntry = c.slot == kLastFrame ? m_pEntry : nullptr;
        // Each case starts from a finished entry, and only the slot and the engine result differ.
        m_pEntry->m_eQueueStatus = QST_PLAYED;
        m_pScript->bSeekResult = c.engineResult;
        EXPECT_TRUE(m_app->SeekCommand(0, 6001, 7, c.params));
        EXPECT_EQ(m_pEntry->m_eQueueStatus, c.statusAfter);
        EXPECT_EQ(m_app->m_pPlayQueueEntry, c.slotAfter == kPlay ? m_pEntry : nullptr);
        EXPECT_EQ(m_app->m_pLastFrameQueueEntry, c.slotAfter == kLastFrame ? m_pEntry : nullptr);
        TakeSent();
    }
    // Leaves both slots empty, as the fixture found them.
    m_app->m_pPlayQueueEntry = nullptr;
    m_app->m_pLastFrameQueueEntry = nullptr;
}
