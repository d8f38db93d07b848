#include "queue/queue_entry.h"
#include "core/tick_play_status.h"

#include "platform/sys/clock.h"
#include "engines/graph.h"

#include <gtest/gtest.h>

TEST(TickPlayStatus, TimeLeftBoundTable)
{
    sys::LocalTime lt;
    lt.nYear = 2026;
    lt.nMonth = 3;
    lt.nDay = 1;
    lt.nHour = 1; // 01:00:00 is 3,600,000 ms after midnight
    const std::time_t tick = sys::FromLocalTime(lt);
    struct Case
    {
        int64_t lengthMs, currentMs, playToMs, pauseAtMs, stopTimeMs;
        int64_t leftMs;
    };
    const Case cases[] = {
        {10000, 2500, 0, 0, 0, 7500},
        {10000, 2500, 6000, 0, 0, 3500},
        {10000, 2500, 0, 4000, 0, 1500},
        {10000, 2500, 6000, 4000, 0, 1500},
        {10000, 2500, 0, 0, 3600000 + 5000, 2500}, // stop time 5 s from now
        {10000, 2500, 0, 0, 3600000 + 60000, 7500},
        {10000, 12000, 0, 0, 0, -2000},
    };
    for (const Case& c : cases)
    {
        CQueue e;
        e.m_n64LengthIn100NanoSeconds = c.lengthMs * 10000;
        e.m_n64CurrentTimeIn100NanoSeconds = c.currentMs * 10000;
        e.m_n64PlayToMS = c.playToMs;
        e.m_n64PauseAtMS = c.pauseAtMs;
        e.m_n64StopTimeMS = c.stopTimeMs;
        EXPECT_EQ(ComputeTimeLeft(e, tick).n64LeftMs, c.leftMs) << c.playToMs << " " << c.pauseAtMs;
    }
}

TEST(TickPlayStatus, TimeLeftText)
{
    EXPECT_EQ(TimeLeftStatusText(3723456, 42), "Time Left: 01:02:03.456 Current Frame: 000042");
    EXPECT_EQ(TimeLeftStatusText(0, 0), "Time Left: 00:00:00.000 Current Frame: 000000");
}

TEST(TickPlayStatus, CaptionNames)
{
    const std::pair<std::string, std::string> cases[] = {
        {"short.mpg", "short.mpg"},
        {std::string(36, 'a') + ".mpg", std::string(36, 'a') + ".mpg"},           // 40: kept
        {std::string(37, 'a') + ".mpg", std::string(37, 'a')},                    // 41: extension cut
        {std::string(56, 'b') + ".mpg", std::string(37, 'b') + "..."},            // still too long
        {std::string(45, 'c'), std::string(37, 'c') + "..."},
        {"clips/" + std::string(34, 'd') + ".mpeg2", "clips/" + std::string(34, 'd')}, // 40 once cut
        {"clips/" + std::string(38, 'd') + ".mpeg2", std::string(38, 'd')},
        {std::string(30, 'e') + "/" + std::string(20, 'f') + ".m", std::string(20, 'f')},
        {std::string(30, 'e') + "\\" + std::string(20, 'f') + ".m", std::string(20, 'f')},
        {"." + std::string(45, 'g'), std::string(37, '.') .replace(1, 36, std::string(36, 'g')) + "..."},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(CaptionName(in), out) << in;
    EXPECT_EQ(CaptionText("a.mpg", 61000), "a.mpg\nTime Left: 00:01:01");
}

// The first sender reports a change of one second; a jump of 2 s or more is
// taken silently; far from the end at most one report per 1,000 ms.
TEST(TickPlayStatus, FirstSenderRule)
{
    struct Step
    {
        int64_t seconds, now;
        bool sent;
        int64_t lastSeconds, lastTicks;
    };
    const Step steps[] = {
        {10, 1000, false, 10, 1000}, // from 0 to 10: a jump, taken without a line
        {10, 1050, false, 10, 1000}, // no change
        {9, 1100, true, 9, 1100},
        {7, 1150, false, 7, 1150},   // seek by 2 s
        {8, 1200, true, 8, 1200},    // back by one
        {300, 1250, false, 300, 1250},
        {299, 2000, false, 300, 1250}, // far from the end and within 1,000 ms: nothing
        {299, 2251, true, 299, 2251},
    };
    int64_t lastTicks = 0, lastSeconds = 0;
    for (const Step& s : steps)
    {
        EXPECT_EQ(TakeTimeLeftReport(s.seconds, s.now, lastTicks, lastSeconds), s.sent) << s.seconds << "@" << s.now;
        EXPECT_EQ(lastSeconds, s.lastSeconds);
        EXPECT_EQ(lastTicks, s.lastTicks);
    }
}
