// The command lines of the operator's commands, the file-name guard, the
// ".mpg" rule and the record and expiry times.
#include "core/local_command_lines.h"
#include "platform/sys/clock.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>

namespace lc = local_commands;

TEST(LocalCommandLines, EachProducersLine)
{
    struct Case
    {
        std::string built, expected;
    };
    const Case cases[] = {
        {lc::PlayLine(6000, "/srv/clips/news.mpg"), "C 0 6000 0 Queue Level=Play; Filename=/srv/clips/news.mpg;"},
        {lc::PlayLine(6001, "X:\\clips\\a b.mpg"), "C 0 6001 0 Queue Level=Play; Filename=X:\\clips\\a b.mpg;"},
        {lc::PlayFromLine(6002, "/c/a.mpg", 30000, false, 90000),
         "C 0 6002 0 Queue Level=Play; Filename=/c/a.mpg;PlayFromTime=30000;"},
        {lc::PlayFromLine(6003, "/c/a.mpg", 0, true, 45000),
         "C 0 6003 0 Queue Level=Play; Filename=/c/a.mpg;PlayFromTime=0;PlayToTimeInMS=45000;"},
        {lc::CopyLine(6004, "/c/a.mpg"), "C 0 6004 0 Queue Level=Copy; Filename=/c/a.mpg;Background"},
        {lc::RecordLine(6005, "/c/r.mpg", "13:45:30.00", "13:45:40.00"),
         "C 0 6005 0 Queue Level=Record; Filename=/c/r.mpg;StartTime=13:45:30.00;StopTime=13:45:40.00;"},
        {lc::StopLine(3, 6006), "C 3 6006 0 StopAllOperations"},
        {lc::StopLine(0, 6000), "C 0 6000 0 StopAllOperations"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.built, c.expected);
}

TEST(LocalCommandLines, NamesThatCouldChangeTheLineAreRefused)
{
    const char* const refused[] = {
        "news;PlayFromTime=600000;.mpg", "a\nC 0 1 0 ClearQueue.mpg", "a\r.mpg", "tab\there.mpg",
        " leading.mpg",                 "trailing.mpg ",            "",         "del\x7f.mpg",
    };
    for (const char* name : refused)
    {
        std::string reason;
        EXPECT_FALSE(lc::IsSafeCommandFilename(name, &reason)) << name;
        EXPECT_NE(reason.find("cannot be used in a command"), std::string::npos) << name;
    }
    for (const char* name : {"/srv/clips/news.mpg", "X:\\clips\\with blank inside.mpg", "/c/ünïcode.mpg"})
        EXPECT_TRUE(lc::IsSafeCommandFilename(name, nullptr)) << name;
}

TEST(LocalCommandLines, MpgIsAppendedOnlyWhenThatNamesTheFile)
{
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "news.mpeg", "x");
    testsupport::WriteFile(dir / "promo.mpg", "x");
    testsupport::WriteFile(dir / "plain", "x");
    std::set<std::string> asked;
    auto exists = [&](const std::string& p) {
        asked.insert(p);
        struct stat st;
        return ::stat(p.c_str(), &st) == 0;
    };
    EXPECT_EQ(lc::WithMpgWhenMissing(dir / "news.mpeg", exists), dir / "news.mpeg");
    EXPECT_EQ(lc::WithMpgWhenMissing(dir / "promo", exists), dir / "promo.mpg");
    EXPECT_EQ(lc::WithMpgWhenMissing(dir / "plain", exists), dir / "plain");
    EXPECT_EQ(lc::WithMpgWhenMissing(dir / "absent", exists), dir / "absent");
    EXPECT_EQ(asked.count(dir / "news.mpeg.mpg"), 0u);
}

TEST(LocalCommandLines, RecordTimesRoundTrip)
{
    struct Case
    {
        int32_t ms;
        bool hours;
        int decimals;
        const char* text;
    };
    const Case cases[] = {
        {49530000, true, 2, "13:45:30.00"}, {50, true, 2, "00:00:00.05"},  {3723500, false, 1, "01:02:03.5"},
        {754000, false, 0, "12:34"},        {45250, false, 2, "45.25"},      {45250, false, 3, "45.250"},
        {7, false, 3, "00.007"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(lc::FormatRecordTime(c.ms, c.hours, c.decimals), c.text) << c.ms;
        if (c.decimals > 0)
        {
            EXPECT_EQ(lc::ParseRecordTime(c.text), c.ms) << c.text;
        }
    }
    EXPECT_EQ(lc::ParseRecordTime("1:02:03.5"), 3723500);
    EXPECT_EQ(lc::ParseRecordTime("12:34"), 754000);
    EXPECT_EQ(lc::ParseRecordTime("45.25"), 45250);
    EXPECT_EQ(lc::ParseRecordTime("1:02:03.4567"), 3723000); // four fraction digits count as none
    EXPECT_EQ(lc::ParseRecordTime(""), 0);
}

TEST(LocalCommandLines, DefaultRecordWindowWrapsAtMidnight)
{
    int32_t start = 0, stop = 0;
    lc::DefaultRecordWindow((13 * 3600 + 45 * 60 + 20) * 1000LL + 640, &start, &stop);
    EXPECT_EQ(lc::FormatRecordTime(start, true, 2), "13:45:30.00");
    EXPECT_EQ(lc::FormatRecordTime(stop, true, 2), "13:45:40.00");
    lc::DefaultRecordWindow((23 * 3600 + 59 * 60 + 55) * 1000LL, &start, &stop);
    EXPECT_EQ(lc::FormatRecordTime(start, true, 2), "00:00:05.00");
    EXPECT_EQ(lc::FormatRecordTime(stop, true, 2), "00:00:15.00");
    lc::DefaultRecordWindow((23 * 3600 + 59 * 60 + 45) * 1000LL, &start, &stop);
    EXPECT_EQ(lc::FormatRecordTime(start, true, 2), "23:59:55.00");
    EXPECT_EQ(lc::FormatRecordTime(stop, true, 2), "00:00:05.00");
}

TEST(LocalCommandLines, FormatCommandLinesAndTheirTimes)
{
    EXPECT_EQ(lc::FormatCommandLine(lc::FC_QUEUE_PLAY, 6000, "/c/a.mpg", "14:00:00", "10:00:00", false),
              "C 999 6000 9999 Queue Level=Play; Filename=/c/a.mpg; Expires=14:00:00; NotBefore=10:00:00; ;");
    EXPECT_EQ(lc::FormatCommandLine(lc::FC_QUEUE_PLAY, 6001, "/c/a.mpg", "e", "n", true),
              "C 999 6001 9999 Queue Level=Play; Filename=/c/a.mpg; Expires=e; NotBefore=n; "
              "KeepLastFrameAfterPlayCompletes;");
    EXPECT_EQ(lc::FormatCommandLine(lc::FC_QUEUE_COPY, 7, "f", "e", "n", true),
              "C 999 7 9999 Queue Level=Copy; Filename=f; Expires=e; NotBefore=n;");
    EXPECT_EQ(lc::FormatCommandLine(lc::FC_QUEUE_BUFFER, 8, "f", "e", "n", false),
              "C 999 8 9999 Queue Level=Buffer; Filename=f; Expires=e; NotBefore=n;");
    EXPECT_EQ(lc::FormatCommandLine(lc::FC_CLEAR_QUEUE, 9, "f", "e", "n", false), "C 999 9 9999 ClearQueue");
    EXPECT_EQ(lc::FormatCommandLine(lc::FC_CLEAR_LAST_FRAME, 10, "f", "e", "n", false), "C 999 10 9999 ClearLastFrame");
    EXPECT_EQ(lc::FormatCommandLine(lc::FC_STOP_ALL, 11, "f", "e", "n", false), "C 999 11 9999 StopAllOperations");
    EXPECT_EQ(lc::FormatCommandLine(-1, 12, "f", "e", "n", false), "");

    const std::time_t morning = sys::FromLocalTime({2026, 6, 15, 10, 0, 1});
    EXPECT_EQ(lc::NotBeforeText(morning), "10:00:01");
    EXPECT_EQ(lc::ExpiresText(morning), "14:00:01");
    // Four hours after 21:30 is tomorrow: a time alone would read as today, already past.
    const std::time_t evening = sys::FromLocalTime({2026, 6, 15, 21, 30, 0});
    EXPECT_EQ(lc::ExpiresText(evening), "06/16/2026 01:30:00");
    const std::time_t newYear = sys::FromLocalTime({2026, 12, 31, 23, 0, 0});
    EXPECT_EQ(lc::ExpiresText(newYear), "01/01/2027 03:00:00");
}
