/*
 * Unit tests for one queue entry (CQueue) and its copy job (CCopyJob), with no application around
 * them. They check the field defaults of a fresh entry, which graph kinds give no engine, and the
 * ownership of an attached engine. They also check matching on numbers, path and name, the level
 * and status text tables, and aborting an idle copy job. Engines come from testsupport::FakeGraph,
 * whose Script counts destructions, so ownership can be checked after the entry's scope has
 * closed. Each test builds its own objects, so the tests share no state.
 */
#include "queue/queue_entry.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/fake_graph.h"

TEST(QueueEntry, NewEntryDefaults)
{
    CQueue entry;
    EXPECT_EQ(entry.m_eQueueLevelDesired, QL_QUEUE);
    EXPECT_EQ(entry.m_eQueueStatus, QST_IN_QUEUE);
    EXPECT_EQ(entry.m_nStartChannel, 255);
    EXPECT_EQ(entry.m_nEndChannel, 255);
    EXPECT_FALSE(entry.m_bBackground);
    // A fresh entry owns no engine, and GraphKind reports -1 until one is attached.
    EXPECT_EQ(entry.ExistingGraph(), nullptr);
    EXPECT_EQ(entry.GraphKind(), -1);
    EXPECT_FALSE(entry.m_CopyJob.IsBusy());
    // An idle job's result starts as COPY_CLOSE_ERROR; m_nResult is atomic, hence the load().
    EXPECT_EQ(entry.m_CopyJob.m_nResult.load(), COPY_CLOSE_ERROR);
    EXPECT_EQ(entry.m_CopyJob.m_nRetries, 2);
    EXPECT_EQ(entry.m_CopyJob.m_nRetryDelayMS, 50);
    EXPECT_EQ(entry.m_CopyJob.m_nChunkDelayMS, 10);
}

TEST(QueueEntry, KindsWithoutEngineGiveNoneAndTryAgainLater)
{
    // Kinds 3 to 7 never have an engine; kinds outside the table neither.
    for (int kind : {3, 4, 5, 6, 7, 8, -1})
    {
        CQueue entry;
        // For such a kind GetGraph must neither return nor keep an engine, so the entry stays
        // without one and the kind stays -1.
        EXPECT_EQ(entry.GetGraph(kind), nullptr) << kind;
        EXPECT_EQ(entry.ExistingGraph(), nullptr) << kind;
        EXPECT_EQ(entry.GraphKind(), -1) << kind;
    }
}

TEST(QueueEntry, OwnsItsEngineAndFreesItOnce)
{
    testsupport::FakeGraph::Script script;
    {
        CQueue entry;
        // AttachGraph takes ownership through the unique_ptr, and kind 0 becomes the entry's
        // GraphKind.
        entry.AttachGraph(std::make_unique<testsupport::FakeGraph>(&script), 0);
        CGraph* pGraph = entry.ExistingGraph();
        ASSERT_NE(pGraph, nullptr);
        // Once made, the engine stays whatever kind a later caller names.
        EXPECT_EQ(entry.GetGraph(7), pGraph);
        EXPECT_EQ(entry.GraphKind(), 0);
        EXPECT_EQ(script.nDestroyed, 0);
    }
    // Leaving the block destroys the entry, which must destroy its engine exactly once: the count
    // goes from 0 to 1, not to 2.
    EXPECT_EQ(script.nDestroyed, 1);
}

TEST(QueueEntry, BaseLevelOperationsOfTheEngine)
{
    testsupport::FakeGraph::Script script;
    testsupport::FakeGraph graph(&script);
    // Through the base reference the test pins level 57 to 0.0 dB and -12.5 dB to level 100.
    CGraph& base = graph;
    EXPECT_EQ(base.GetLevelInDB(57), 0.0);
    EXPECT_EQ(base.GetLevelFromDB(-12.5), 100);
    // ErrorText is static, and the test expects it to pass this message through unchanged.
    EXPECT_EQ(CGraph::ErrorText("Error. Can't go to that position."), "Error. Can't go to that position.");
}

TEST(QueueEntry, MatchesByNumbersAndNamesWithoutCase)
{
    CQueue entry;
    entry.m_nChannel = 1;
    entry.m_nSequence = 2;
    entry.m_n64RequestId = 3;
    entry.m_strPath = "\\\\Server\\Share\\";
    entry.m_strFilename = "Clip.MPG";
    // Path and filename compare without case, while channel, sequence and request id must each
    // match exactly; an empty path does not match a stored one.
    EXPECT_TRUE(entry.Matches(1, 2, 3, "\\\\server\\share\\", "clip.mpg"));
    EXPECT_FALSE(entry.Matches(1, 2, 4, "\\\\server\\share\\", "clip.mpg"));
    EXPECT_FALSE(entry.Matches(0, 2, 3, "\\\\server\\share\\", "clip.mpg"));
    EXPECT_FALSE(entry.Matches(1, 2, 3, "", "clip.mpg"));
    EXPECT_FALSE(entry.Matches(1, 2, 3, "\\\\server\\share\\", "clip2.mpg"));
}

TEST(QueueEntry, LevelWordsAndStatusNames)
{
    struct Case
    {
        const char* text;
        eQueueLevel level;
    };
    // Level words match without case but must be whole words: "Playing", an empty text and a
    // leading space all fall back to QL_QUEUE.
    const Case cases[] = {{"Queue", QL_QUEUE},           {"copy", QL_COPY},
                          {"BUFFER", QL_BUFFER},         {"Play", QL_PLAY},
                          {"recordbuffer", QL_RECORD_BUFFER}, {"Record", QL_RECORD},
                          {"RecordPause", QL_RECORD_PAUSE}, {"RecordStop", QL_RECORD_STOP},
                          {"Playing", QL_QUEUE},         {"", QL_QUEUE},
                          {" Play", QL_QUEUE}};
    for (const Case& c : cases)
        EXPECT_EQ(QueueLevelFromText(c.text), c.level) << c.text;
    EXPECT_STREQ(QueueStatusName(QST_COPIED), "QST_COPIED");
    EXPECT_STREQ(QueueStatusName(QST_COPYING_ORIG), "QST_COPYING_ORIG");
    EXPECT_STREQ(QueueStatusName(QST_ERROR), "QST_ERROR");
    // A status value with no name gives the text QST_UNKNOWN rather than a null pointer.
    EXPECT_STREQ(QueueStatusName(5), "QST_UNKNOWN");
}

TEST(QueueEntry, IdleCopyJobAbortsAtOnce)
{
    CCopyJob job;
    // With no worker thread, AbortAndWait returns true at once and still leaves the abort flag
    // set.
    EXPECT_TRUE(job.AbortAndWait());
    EXPECT_TRUE(job.m_bAbort.load());
    job.AbortAndJoin(); // no thread: nothing to join
}
