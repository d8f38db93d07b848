// Reply lines, the history, the day log and the technical log.
#include "app_command_link_fixture.h"
#include "queue/queue_entry.h"
#include "platform/sys/clock.h"
#include "support/manual_clock.h"
#include "engines/graph.h"

#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

namespace
{
// Builds a time from local calendar fields, so the expected file names and stamps follow the local
// clock.
std::time_t At(int year, int month, int day, int hour, int minute, int second)
{
    sys::LocalTime lt;
    lt.nYear = year;
    lt.nMonth = month;
    lt.nDay = day;
    lt.nHour = hour;
    lt.nMinute = minute;
    lt.nSecond = second;
    return sys::FromLocalTime(lt);
}

// Splits on newlines; a final newline adds no empty line.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}
} // namespace

TEST_F(AppWithCommandLink, LogFileNamesAndLineFormats)
{
    // The manual clock fixes the millisecond counter and the local time. The day log is named
    // month, day and four-digit year plus .log, the technical log the same with a TechLog prefix,
    // and only technical lines carry MS=.
    testsupport::ManualClock clock(123456789, At(2026, 3, 7, 9, 5, 4));
    app.SendStatus("R2 1 2 3 Success. NOOP.", true);
    EXPECT_EQ(client->ReadLine(), "R2 1 2 3 Success. NOOP.");
    EXPECT_EQ(testsupport::ReadFile(dir / "03072026.log"), "09:05:04 R2 1 2 3 Success. NOOP.\n");
    EXPECT_EQ(testsupport::ReadFile(dir / "TechLog03072026.log"), "09:05:04 MS=123456789 R2 1 2 3 Success. NOOP.\n");

    app.WriteTechLog("CCardovellineApp::ProcessCopyQueue 11: note");
    EXPECT_EQ(Lines(testsupport::ReadFile(dir / "TechLog03072026.log")).back(),
              "09:05:04 MS=123456789 CCardovellineApp::ProcessCopyQueue 11: note");

    // A line recorded at 23:59:59 and the next at 00:00:00 go to two day files.
    clock.SetNow(At(2026, 3, 7, 23, 59, 59));
    // The file is chosen from the time of each line, so one second across midnight lands in the
    // next day's file.
    app.WriteDayLog("R1 1 2 3 Before midnight.");
    clock.SetNow(At(2026, 3, 8, 0, 0, 0));
    app.WriteDayLog("R1 1 2 3 After midnight.");
    EXPECT_EQ(Lines(testsupport::ReadFile(dir / "03072026.log")).back(), "23:59:59 R1 1 2 3 Before midnight.");
    EXPECT_EQ(testsupport::ReadFile(dir / "03082026.log"), "00:00:00 R1 1 2 3 After midnight.\n");
}

// R3 time-left lines and lines sent with false reach only the wire: neither the history nor the
// day log gets them.
TEST_F(AppWithCommandLink, WhatIsRecordedAndWhatIsOnlySent)
{
    testsupport::ManualClock clock(1000, At(2026, 3, 7, 12, 0, 0));
    app.SendStatus("R3 1 2 3 Time Left: 00:00:10.000 Current Frame: 000001", true);
    app.SendStatus("R2 1 2 3 Not recorded.", false);
    EXPECT_EQ(client->ReadLine(), "R3 1 2 3 Time Left: 00:00:10.000 Current Frame: 000001");
    EXPECT_EQ(client->ReadLine(), "R2 1 2 3 Not recorded.");
    EXPECT_TRUE(app.m_saHistory.empty());
    EXPECT_EQ(testsupport::ReadFile(dir / "03072026.log"), "");

    // Same request, same first 17 characters: the new R1 replaces the old one.
    app.SendStatus("R1 999 6001 9999 Playing.", true);
    // "R1 999 6001 9999 " is 17 characters, so the two lines share their first 17 and Paused takes
    // Playing's place in the history.
    app.SendStatus("R1 999 6001 9999 Paused.", true);
    EXPECT_EQ(app.m_saHistory, std::deque<std::string>{"R1 999 6001 9999 Paused."});
    // Shorter numbers: the texts differ within 17 characters and both stay.
    app.SendStatus("R1 0 6001 0 Playing.", true);
    // Here the first 17 characters already reach "Playin" versus "Paused", so they differ.
    app.SendStatus("R1 0 6001 0 Paused.", true);
    EXPECT_EQ(app.m_saHistory.size(), 3u);
    // Both stay in the day log all the same.
    EXPECT_EQ(Lines(testsupport::ReadFile(dir / "03072026.log")).size(), 4u);

    // A reply for an entry that is gone is dropped without a trace.
    app.SendStatusLine(nullptr, "R2", "Gone.", true);
    CQueue entry;
    entry.m_nChannel = 4;
    entry.m_nSequence = 5;
    entry.m_n64RequestId = 6000000000;
    // SendStatusLine joins code, channel, sequence, 64-bit request id and text with blanks.
    app.SendStatusLine(&entry, "R0", "Error. x", true);
    // The four R1 lines are still waiting on the wire and are skipped.
    for (int i = 0; i < 4; ++i)
        client->ReadLine();
    EXPECT_EQ(client->ReadLine(), "R0 4 5 6000000000 Error. x");
    EXPECT_EQ(app.m_saHistory.back(), "R0 4 5 6000000000 Error. x");
}

TEST_F(AppWithCommandLink, HistoryIsCappedAndLogSwitchesAreObeyed)
{
    testsupport::ManualClock clock(1000, At(2026, 3, 7, 12, 0, 0));
    for (int i = 0; i < 250; ++i)
    {
        app.WriteDayLog("R2 0 0 " + std::to_string(i) + " Success.");
        ASSERT_LE(app.m_saHistory.size(), 100u);
    }
    EXPECT_EQ(app.m_saHistory.size(), 100u);
    EXPECT_EQ(app.m_saHistory.front(), "R2 0 0 150 Success.");

    app.m_bLogEnable = false;
    // With the day log off, the line still goes to the technical log.
    app.WriteDayLog("R2 0 0 999 Only in the technical log.");
    EXPECT_EQ(Lines(testsupport::ReadFile(dir / "03072026.log")).size(), 250u);
    EXPECT_NE(testsupport::ReadFile(dir / "TechLog03072026.log").find("Only in the technical log."), std::string::npos);

    app.m_bTechLogEnable = false;
    app.WriteTechLog("not written");
    EXPECT_EQ(testsupport::ReadFile(dir / "TechLog03072026.log").find("not written"), std::string::npos);

    // A log folder that cannot be written: the history and the reply go on.
    app.m_bLogEnable = true;
    app.m_strLogPath = dir / "no/such/folder/";
    app.SendStatus("R2 1 1 1 Still answered.", true);
    EXPECT_EQ(client->ReadLine(), "R2 1 1 1 Still answered.");
    EXPECT_EQ(app.m_saHistory.back(), "R2 1 1 1 Still answered.");
}

// Recorded copies turn a |user|password| part into |user|****|, while the wire carries the line
// unchanged.
TEST_F(AppWithCommandLink, PasswordsAreMaskedInEverythingRecordedButNotOnTheWire)
{
    testsupport::ManualClock clock(1000, At(2026, 3, 7, 12, 0, 0));
    const std::string line = "C 1 2 3 Frobnicate Filename=ftp:\\\\host\\clips\\|editor|s3cret|\\a.mpg";
    // The command line itself is recorded too, so its password must be masked there as well.
    EXPECT_EQ(Run(line), "R0 1 2 3 Error. Unknown Command.");
    app.SendStatus("R0 1 2 3 Error. No file ftp:\\\\host\\|editor|s3cret|\\a.mpg", true);
    EXPECT_EQ(client->ReadLine(), "R0 1 2 3 Error. No file ftp:\\\\host\\|editor|s3cret|\\a.mpg");
    app.WriteTechLog("opening ftp:\\\\host\\|editor|s3cret|\\a.mpg");

    std::string everything = testsupport::ReadFile(dir / "03072026.log") + testsupport::ReadFile(dir / "TechLog03072026.log");
    for (const std::string& h : app.m_saHistory)
        everything += h;
    EXPECT_EQ(everything.find("s3cret"), std::string::npos);
    EXPECT_NE(everything.find("|editor|****|"), std::string::npos);
}

// Three threads send 1500 replies each while a fourth reads, checking that lines from different
// threads never interleave on the socket or in the day log.
TEST_F(AppWithCommandLink, RepliesFromSeveralThreadsStayWholeOnTheWireAndInTheLogs)
{
    constexpr int kLines = 1500;
    std::vector<std::string> wire;
    std::thread reader([&] {
        for (int i = 0; i < 3 * kLines; ++i)
        {
            std::string l = client->ReadLine();
            // An empty read ends the reader early, and the count check then fails.
            if (l.empty())
                break;
            wire.push_back(l);
        }
    });
    // Each line carries the sender's id, a counter, and a run of that sender's letter whose
    // length, 30 + i % 40, ranges from 30 to 69.
    auto sender = [&](int id) {
        for (int i = 0; i < kLines; ++i)
            app.SendStatus("R1 " + std::to_string(id) + " " + std::to_string(i) + " 0 " + std::string(30 + i % 40, 'a' + id),
                           true);
    };
    std::thread a(sender, 1);
    std::thread b(sender, 2);
    sender(0);
    a.join();
    b.join();
    reader.join();

    const std::regex whole(R"(R1 (\d) (\d+) 0 ([a-c]+))");
    // Any interleaving would break either the pattern or the run length checked against the
    // counter; skip first drops a fixed prefix.
    auto check = [&](const std::vector<std::string>& lines, size_t skip) {
        int count = 0;
        for (const std::string& raw : lines)
        {
            std::smatch m;
            std::string l = raw.substr(skip);
            ASSERT_TRUE(std::regex_match(l, m, whole)) << raw;
            int id = std::stoi(m[1]);
            int n = std::stoi(m[2]);
            EXPECT_EQ(m[3].str(), std::string(30 + n % 40, 'a' + id)) << raw;
            ++count;
        }
        EXPECT_EQ(count, 3 * kLines);
    };
    check(wire, 0);
    std::string dayLog;
    // Day-log files are all files in the folder whose name lacks TechLog.
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
        if (e.path().filename().string().find("TechLog") == std::string::npos)
            dayLog += testsupport::ReadFile(e.path().string());
    // The nine skipped characters are the "hh:mm:ss " stamp of each day-log line.
    check(Lines(dayLog), 9);  // after "hh:mm:ss "
}
