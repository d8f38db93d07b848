/*
 * Checks the text builders the main window uses, with no widgets: the copy, buffering and
 * recording lines with and without an entry, the running-time split, the history join that trims
 * its input, and the reading of the compact background colour setting.
 */
#include "queue/queue_entry.h"
#include "ui/windows/main_window_texts.h"
#include "engines/graph.h"

#include <gtest/gtest.h>

TEST(MainWindowTexts, LinesWithAndWithoutAnEntry)
{
    EXPECT_EQ(CopyLineText(nullptr), "");
    EXPECT_EQ(BufferingLineText(nullptr), "");
    EXPECT_EQ(RecordingLineText(nullptr, 0), "");
    CQueue e;
    e.m_strFilename = "a.mpg";
    e.m_n64BufferStartTicks = 1000;
    e.m_n64BufferTicks = 3250;
    // 3250 minus 1000 ticks is 2250, shown as 2.250 seconds.
    EXPECT_EQ(BufferingLineText(&e), "Buffering file: a.mpg\nSeconds Spent: 2.250");
    e.m_n64RecordStartTicks = 10000;
    // 3723000 ms after the start is 1 hour, 2 minutes, 3 seconds.
    EXPECT_EQ(RecordingLineText(&e, 10000 + 3723000), "Recording file: a.mpg\nLength: 01:02:03");
    e.m_eQueueStatus = QST_RECORD_PAUSED;
    e.m_n64RecordedMS = 61000;
    // A paused recording shows the recorded 61000 ms, not the time since its start.
    EXPECT_EQ(RecordingLineText(&e, 99999999), "Recording file: a.mpg\nLength: 00:01:01");
}

TEST(MainWindowTexts, RunningTime)
{
    RunningTime t = RunningTimeTexts(1000, 1000 + 2 * 86400 + 3 * 3600 + 4 * 60 + 5);
    EXPECT_EQ(t.strDays, "2");
    EXPECT_EQ(t.strClock, "Hours:  3  Minutes:  4  Seconds:  5");
}

TEST(MainWindowTexts, HistoryJoin)
{
    std::deque<std::string> h = {"a", "b", "c"};
    // Only the last two entries are joined, and the deque itself is cut to those two.
    EXPECT_EQ(JoinHistory(h, 2), "b\r\nc");
    EXPECT_EQ(h.size(), 2u);
}

TEST(MainWindowTexts, BackgroundColourTable)
{
    const std::pair<const char*, Rgb> cases[] = {
        {"RRR,GGG,BBB", {0, 0, 0}}, {"300,20,5", {255, 20, 5}}, {"10", {10, 10, 10}},
        {"1,2", {1, 2, 2}},         {"-1,0,0", {255, 0, 0}},   {"rrr,ggg,bbb", {0, 0, 0}},
        {" 7 , 8 , 9", {7, 8, 9}},
    };
    for (const auto& [text, rgb] : cases)
        EXPECT_EQ(ParseBackgroundColour(text), rgb) << text;
}
