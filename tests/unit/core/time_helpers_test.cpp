/*
 * Checks the date, time, frame and text helpers against tables of inputs and expected outputs. The
 * parsers' mode argument chooses how absent parts are filled: mode 0 uses the lowest values and
 * mode 1 the highest, as the rows with empty text show. Frame rates are given in frames per 1,000
 * seconds, so 29970 means 29.97 per second. The last test sets real file times to check which
 * shifts FileTimeMatches tolerates.
 */
#include "core/cardovelline_app.h"
#include "common/time_helpers.h"

#include "support/manual_clock.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

TEST(TimeHelpers, GetTicks64FollowsTheInjectedClock)
{
    // The start already lies above 32 bits, and 20 more ticks carry it past 0x1FFFFFFFF to
    // 0x200000004, so a tick count cut to 32 bits would fail.
    testsupport::ManualClock clock(INT64_C(0x1FFFFFFF0), 0);
    EXPECT_EQ(GetTicks64(), INT64_C(0x1FFFFFFF0));
    clock.Advance(20);
    EXPECT_EQ(GetTicks64(), INT64_C(0x200000004));
}

TEST(TimeHelpers, ParseDateTimeTable)
{
    struct Case
    {
        const char* text;
        int mode;
        int m, d, y, hh, mm, ss;
    };
    // A year before 1980 is raised to 1980 in both modes. A month above 12 becomes 12, even when
    // the number is too big for 32 bits. A day of 0 becomes 1, while a day of 30 in February
    // stands.
    const Case cases[] = {
        {"2/30/99 7:05:09", 0, 2, 30, 2000, 7, 5, 9},
        {"13/0/2050", 1, 12, 1, 2036, 23, 59, 59},
        {"13/0/2050", 0, 12, 1, 2000, 0, 0, 0},
        {"", 0, 1, 1, 1980, 0, 0, 0},
        {"", 1, 12, 31, 2036, 23, 59, 59},
        {"12/25/1975 10:30", 0, 12, 25, 1980, 10, 30, 0},
        {"12/25/1975 10:30", 1, 12, 25, 1980, 10, 30, 59},
        {"3/7/9", 0, 3, 7, 2009, 0, 0, 0},
        {"6/15/2037 24:00:00", 0, 6, 15, 2037, 0, 0, 0}, // hour out of range: the rest stay 0
        {"99999999999999/5/2020", 0, 12, 5, 2020, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        int32_t m, d, y, hh, mm, ss;
        ParseDateTime(c.text, m, d, y, hh, mm, ss, c.mode, ':');
        EXPECT_EQ((std::vector<int>{m, d, y, hh, mm, ss}), (std::vector<int>{c.m, c.d, c.y, c.hh, c.mm, c.ss}))
            << c.text << " mode " << c.mode;
    }
}

TEST(TimeHelpers, ParseTimeTable)
{
    struct Case
    {
        const char* text;
        int mode;
        bool clamp;
        bool ok;
        int hh, mm, ss, hs;
    };
    const Case cases[] = {
        {"12", 0, false, true, 12, 0, 0, 0},
        {"12", 1, false, true, 12, 59, 59, 99},
        {"10:75:00", 0, true, true, 10, 59, 0, 0},
        {"10:75:00", 0, false, false, 10, 0, 0, 0},
        {"24:00:00", 0, false, false, 0, 0, 0, 0},
        {"7:05:09.25", 0, false, true, 7, 5, 9, 25},
        {"7:05:09.5", 1, false, true, 7, 5, 9, 50},
        {" 7:05", 1, false, true, 7, 5, 59, 99},
        {"", 1, false, true, 23, 59, 59, 99},
        {"23:59:60", 0, false, false, 23, 59, 0, 0},
    };
    for (const Case& c : cases)
    {
        // Outputs start at -1, so each row shows that every part is written even when parsing
        // fails. Parts before the bad one keep their values and the bad one and the rest become 0,
        // so "23:59:60" gives 23, 59, 0, 0.
        int32_t hh = -1, mm = -1, ss = -1, hs = -1;
        EXPECT_EQ(ParseTime(c.text, &hh, &mm, &ss, &hs, c.mode, ':', c.clamp), c.ok) << c.text;
        EXPECT_EQ((std::vector<int>{hh, mm, ss, hs}), (std::vector<int>{c.hh, c.mm, c.ss, c.hs})) << c.text;
    }
    // Null outputs are allowed when only the result is wanted.
    EXPECT_TRUE(ParseTime("1:2:3", nullptr, nullptr, nullptr, nullptr, 0, ':', false));
}

TEST(TimeHelpers, RewriteAndParseDate)
{
    int32_t m, d, y, hh, mm, ss;
    std::string t = "3/7/9 10:5";
    RewriteDateTime(t, m, d, y, hh, mm, ss, 0, ':');
    EXPECT_EQ(t, "03/07/2009 10:05:00");
    t = "1/2";
    // Mode 1 fills the missing year with the high end, 2036.
    RewriteDate(t, m, d, y, 1);
    EXPECT_EQ(t, "01/02/2036");
    std::string keep = "5/6/07";
    // ParseDate leaves its text as it is, unlike the Rewrite helpers.
    ParseDate(keep, m, d, y, 0);
    EXPECT_EQ(keep, "5/6/07");
    EXPECT_EQ((std::vector<int>{m, d, y}), (std::vector<int>{5, 6, 2007}));
}

TEST(TimeHelpers, FrameConversionsTable)
{
    EXPECT_EQ(CCardovellineApp::FramesToMS(0, 29970), 0);
    // FramesToMS rounds up: one frame at 29.97 per second lasts 33.37 ms, giving 34, while 0
    // frames stay 0.
    EXPECT_EQ(CCardovellineApp::FramesToMS(1, 29970), 34);
    EXPECT_EQ(CCardovellineApp::FramesToMS(-5, 29970), 0);
    // FrameToMs lands one millisecond past the whole millisecond a frame starts in. Frame 15
    // starts at 500.5 ms, giving 501, and frame 0 gives 1. MsToFrame takes 501 back to 15, and the
    // loop below checks this round trip for 3,000 frames.
    EXPECT_EQ(FrameToMs(0, 29970), 1);
    EXPECT_EQ(FrameToMs(15, 29970), 501);
    EXPECT_EQ(MsToFrame(501, 29970), 15);
    EXPECT_EQ(CCardovellineApp::MSToFrames(501, 29970), 15);
    EXPECT_EQ(FrameToMs(25, 25000), 1001);
    // A client-given rate of 0 must not crash.
    EXPECT_EQ(FrameToMs(100, 0), 0);
    EXPECT_EQ(CCardovellineApp::FramesToMS(100, 0), 0);
    EXPECT_EQ(MsToFrame(1000, 0), 0);
    EXPECT_EQ(FormatMsAsTime(1000, true, 0, true, 0), "00:00:01;00");
    for (int frame = 0; frame < 3000; ++frame)
        ASSERT_EQ(MsToFrame(FrameToMs(frame, 29970), 29970), frame) << frame;
}

TEST(TimeHelpers, FormatMsAsTimeTable)
{
    struct Case
    {
        int32_t ms;
        bool force;
        int decimals;
        bool frames;
        const char* text;
    };
    const Case cases[] = {
        {1234, false, 3, false, "1.234"},   {1200, false, 3, false, "1.2"},
        {3723000, false, 0, false, "1:02:03"}, {500, true, 0, true, "00:00:00;15"},
        {1050, false, 3, false, "1.05"},    {1234, false, 1, false, "1.2"},
        {62000, false, 3, false, "1:02"},   {62000, true, 3, false, "0:01:02"},
        {0, false, 3, false, "0"},          {5, false, 2, false, "0.00"},
        {1001, false, 0, false, "1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatMsAsTime(c.ms, c.force, c.decimals, c.frames, 29970), c.text) << c.ms;
}

TEST(TimeHelpers, ClockAndSecondsTexts)
{
    // 90,061,000 ms is one day plus 1:01:01, and only the part within the day is shown.
    EXPECT_EQ(FormatMsAsClock(90061000), "01:01:01");
    const std::pair<int32_t, const char*> seconds[] = {{1500, "1.5"}, {1050, "1.05"}, {1234, "1.234"}, {2000, "2"}};
    for (const auto& [ms, text] : seconds)
    {
        EXPECT_EQ(FormatMsAsSeconds(ms), text);
        EXPECT_EQ(ParseSecondsText(text), static_cast<uint32_t>(ms)) << text;
    }
    EXPECT_EQ(ParseSecondsText("1.5x7"), 1500u);
    EXPECT_EQ(ParseSecondsText("3.12345"), 3123u);
    EXPECT_EQ(ParseClockText("1:02:03.5"), 3723500);
    EXPECT_EQ(ParseClockText("2:03"), 123000);
    EXPECT_EQ(ParseClockText("7.25"), 7250);
}

TEST(TimeHelpers, FileTimeMatchesWithinTheToleratedShifts)
{
    testsupport::TempDir dir;
    std::string file = dir / "clip.mpg";
    testsupport::WriteFile(file, "x");
    const std::time_t w = 1700000000;
    utimbuf times{w, w};
    ASSERT_EQ(::utime(file.c_str(), &times), 0);
    // A difference matches when it lies within 1 s of 0, ±1800 or ±3600 s. 1802 and -3602 are 2 s
    // off and fail, as does 7200.
    const std::pair<long, bool> cases[] = {{0, true},     {1, true},     {-1, true},     {2, false},
                                           {3600, true},  {-3601, true}, {1800, true},   {-1799, true},
                                           {1802, false}, {7200, false}, {-3602, false}};
    for (const auto& [offset, expected] : cases)
        EXPECT_EQ(FileTimeMatches(file, w + offset), expected) << offset;
    EXPECT_FALSE(FileTimeMatches(dir / "missing.mpg", w));
}
