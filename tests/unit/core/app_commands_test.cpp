// The command interpreter: header words, parameters, dispatch and the simple
// commands, answered over a real loopback connection.
#include "app_command_link_fixture.h"
#include "core/command_params.h"
#include "queue/queue_entry.h"
#include "engines/graph.h"

#include <string>
#include <vector>

// GetCommandWord looks for the separating blank from the text's second character. A doubled blank
// therefore puts the extra blank at the front of the next word ("C  1" gives "C" then " 1"). Once
// the text is used up, each further call yields BadCommand.
TEST(CommandWords, SplitsOnSingleBlanksFromTheSecondCharacter)
{
    struct Case
    {
        std::string text;
        std::vector<std::string> words;  // five words split off in turn
        std::string rest;
    };
    const Case cases[] = {
        {"C 1 2 3 NOOP", {"C", "1", "2", "3", "NOOP"}, ""},
        {"C  1 2 3 NOOP", {"C", " 1", "2", "3", "NOOP"}, ""},
        {"C 1 2 3  NOOP", {"C", "1", "2", "3", " NOOP"}, ""},
        {"C 1 2 3 Queue Filename=a.mpg;Level=Play", {"C", "1", "2", "3", "Queue"}, "Filename=a.mpg;Level=Play"},
        {"C 1 2 3", {"C", "1", "2", "3", "BadCommand"}, ""},
        {"C 1 2 3 ", {"C", "1", "2", "3", "BadCommand"}, ""},
        {"", {"BadCommand", "BadCommand", "BadCommand", "BadCommand", "BadCommand"}, ""},
    };
    for (const Case& c : cases)
    {
        std::string text = c.text;
        // Each call overwrites one preset word and cuts it, with its blank, off the front of text,
        // so after five calls only the parameter part is left.
        std::vector<std::string> words(5);
        for (std::string& w : words)
            CCardovellineApp::GetCommandWord(text, w);
        EXPECT_EQ(words, c.words) << c.text;
        EXPECT_EQ(text, c.rest) << c.text;
    }
}

TEST(CommandWords, ParametersSplitIntoKeysAndValues)
{
    std::string text = "Level=Play;Filename= a.mpg ;Background;Note=a=b;=x;Last=\r";
    std::vector<std::pair<std::string, std::string>> got;
    std::string key, value;
    // Pairs end at ';' and split at the first '=' after the first character, so "=x" is a key with
    // an empty value and "Note=a=b" keeps "a=b"; blanks and the carriage return are trimmed from
    // values, and a part without '=' gets an empty value.
    while (CCardovellineApp::GetNextParam(text, key, value))
        got.emplace_back(key, value);
    // When no pair is left, GetNextParam returns false and sets the key to BadParm.
    EXPECT_EQ(key, "BadParm");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Level", "Play"}, {"Filename", "a.mpg"}, {"Background", ""}, {"Note", "a=b"}, {"=x", ""}, {"Last", ""}};
    EXPECT_EQ(got, expected);

    // CommandParams matches keys without regard to case, and a repeated key keeps its last value.
    CommandParams p = CommandParams::Read("KeepLastFrameAfterPlayCompletes=No;command=/bin/x;COMMAND=/bin/y");
    EXPECT_TRUE(p.Has("keeplastframeafterplaycompletes"));
    EXPECT_EQ(p.Value("Command"), "/bin/y");
    EXPECT_FALSE(p.Has("Parameters"));
}

// Header numbers go through the decimal readers: non-numbers give 0, leading blanks are skipped so
// a doubled blank after C still works, the channel is clamped to 32 bits (99999999999 becomes
// 2147483647) and the third number keeps 64 bits. The keyword must match exactly, case and
// carriage return included.
TEST_F(AppWithCommandLink, SimpleCommandsAnswerExactly)
{
    struct Case
    {
        const char* line;
        const char* reply;
    };
    const Case cases[] = {
        {"C 1 2 3 NOOP", "R2 1 2 3 Success. NOOP."},
        {"C 1 2 3 noop", "R0 1 2 3 Error. Unknown Command."},
        {"C 1 2 3 NOOP\r", "R0 1 2 3 Error. Unknown Command."},  // the carriage return stays in the keyword
        {"C  1 2 3 NOOP", "R2 1 2 3 Success. NOOP."},
        {"C 1 2 3  NOOP", "R0 1 2 3 Error. Unknown Command."},
        {"C 4 5 6", "R0 4 5 6 Error. Unknown Command."},
        {"C x y z NOOP", "R2 0 0 0 Success. NOOP."},
        {"C -5 +7 -9000000000 NOOP", "R2 -5 7 -9000000000 Success. NOOP."},
        {"C 1 2 9223372036854775807 NOOP", "R2 1 2 9223372036854775807 Success. NOOP."},
        {"C 99999999999 2 3 NOOP", "R2 2147483647 2 3 Success. NOOP."},
        {"C 7 8 9 GetVersions", "R2 7 8 9 Success. Program Version 8.553, Communications Version 1.6"},
        {"C 7 8 9 ClearQueue", "R2 7 8 9 Success. Cleared Queue."},
        {"C 7 8 9 ClearLastFrame", "R2 7 8 9 Success. Cleared Last Frame."},
        {"C 7 8 9 Frobnicate Level=1", "R0 7 8 9 Error. Unknown Command."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Run(c.line), c.reply) << c.line;
}

// ClearQueue removes only the entries no slot points at: of sequences 0 to 7 with slots on 0, 2,
// 3, 5, 6 and 7, entries 1 and 4 go and the rest keep their order.
TEST_F(AppWithCommandLink, ClearQueueKeepsTheEntriesOfTheSlots)
{
    for (int i = 0; i < 8; ++i)
    {
        app.m_QueueArray.push_back(new CQueue);
        app.m_QueueArray.back()->m_nSequence = i;
    }
    app.m_pCopyQueueEntry = app.m_QueueArray[0];
    app.m_pBackgroundCopyQueueEntry = app.m_QueueArray[2];
    app.m_pBufferQueueEntry = app.m_QueueArray[3];
    app.m_pPlayQueueEntry = app.m_QueueArray[5];
    app.m_pRecordQueueEntry = app.m_QueueArray[6];
    app.m_pLastFrameQueueEntry = app.m_QueueArray[7];
    EXPECT_EQ(Run("C 1 2 3 ClearQueue"), "R2 1 2 3 Success. Cleared Queue.");
    std::vector<int> left;
    for (CQueue* e : app.m_QueueArray)
        left.push_back(e->m_nSequence);
    EXPECT_EQ(left, (std::vector<int>{0, 2, 3, 5, 6, 7}));
    for (CQueue* e : app.m_QueueArray)
        delete e;
    app.m_QueueArray.clear();
}

// Run records the command line and then its reply in the history, and stores the command time as
// 19 characters with '/' third.
TEST_F(AppWithCommandLink, CommandLinesAreRecordedWithTheirReplies)
{
    app.m_TickTime = 1700000000;
    EXPECT_EQ(Run("C 1 2 3 NOOP"), "R2 1 2 3 Success. NOOP.");
    ASSERT_GE(app.m_saHistory.size(), 2u);
    EXPECT_EQ(app.m_saHistory[app.m_saHistory.size() - 2], "C 1 2 3 NOOP");
    EXPECT_EQ(app.m_saHistory.back(), "R2 1 2 3 Success. NOOP.");
    EXPECT_EQ(app.m_strLastCommandTime.size(), 19u);
    EXPECT_EQ(app.m_strLastCommandTime[2], '/');
}

// A pending message follows the reply of a command that runs to its end and is then cleared;
// ClearLastFrame ends early, so the message waits for the next command.
TEST_F(AppWithCommandLink, PendingMessageIsSentAfterACommandUnlessItEndedEarly)
{
    app.m_strPendingMessage = "R0 99 9999 9999 Aborted.";
    EXPECT_EQ(Run("C 1 2 3 ClearLastFrame"), "R2 1 2 3 Success. Cleared Last Frame.");
    EXPECT_EQ(app.m_strPendingMessage, "R0 99 9999 9999 Aborted.");  // early end: kept
    EXPECT_EQ(Run("C 1 2 3 NOOP"), "R2 1 2 3 Success. NOOP.");
    EXPECT_EQ(client->ReadLine(), "R0 99 9999 9999 Aborted.");
    EXPECT_TRUE(app.m_strPendingMessage.empty());
}

// One tick runs only so many lines; the rest wait, in order, for the next
// ticks, so a burst never holds the tick. An over-long line is answered.
TEST_F(AppWithCommandLink, ATickRunsABoundedShareOfABurstAndTheRestInOrderLater)
{
    constexpr int kLines = 7000;
    std::string burst;
    for (int i = 0; i < kLines; ++i)
        burst += "C 1 " + std::to_string(i) + " 0 NOOP\n";
    // The over-long line comes last in the burst and is expected to be answered with Invalid
    // command after all the NOOP replies.
    burst += "C 9 9 9 Queue Filename=" + std::string(12000, 'a') + "\n";
    ASSERT_TRUE(client->SendRaw(burst));
    // Every line is received before the first tick, so the per-tick cap, not arrival timing,
    // decides how many run.
    ASSERT_TRUE(PumpUntil([&] { return app.m_pSocket->ReceivedLines().size() == kLines + 1; }));
    app.OnTimer();
    // At least kLines + 1 - kMaxLinesPerTick lines must still wait, so one tick runs at most
    // kMaxLinesPerTick of them.
    EXPECT_GE(app.m_pSocket->ReceivedLines().size(), static_cast<size_t>(kLines + 1 - CCardovellineApp::kMaxLinesPerTick));
    for (int tick = 0; tick < 1000 && !app.m_pSocket->ReceivedLines().empty(); ++tick)
        app.OnTimer();
    EXPECT_TRUE(app.m_pSocket->ReceivedLines().empty());
    for (int i = 0; i < kLines; ++i)
        ASSERT_EQ(client->ReadLine(), "R2 1 " + std::to_string(i) + " 0 Success. NOOP.");
    EXPECT_EQ(client->ReadLine(), "R0 9 9 9 Invalid command.");
}
