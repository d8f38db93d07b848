/*
 * Drives CCardovellineApp::OnTimer through a ManualClock, whose tick count and wall time the tests
 * set directly. The tests check the tick's time keeping, its guard against nested calls, the
 * watchdog kicks, the sweep of expired queue entries, the caption, and the lines sent over the
 * command socket. StartApp runs StartUp and then sets the incoming port to 0, so the socket that
 * the first tick opens takes an ephemeral port. Tests fill m_QueueArray with CQueue entries and
 * point the play or last-frame members at them before ticking. The watchdog tests point an
 * environment variable at a log file that receives one line per watchdog call.
 */
#include "core/cardovelline_app.h"
#include "queue/queue_entry.h"
#include "support/fake_graph.h"

#include "platform/sys/process_info.h"
#include "support/manual_clock.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"
#include "support/working_folder.h"

#include "core/command_socket.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <filesystem>
#include <gtest/gtest.h>

using testsupport::ManualClock;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WorkingFolder;
using testsupport::WriteFile;

namespace
{
// 10:00:00 local time on a fixed day.
std::time_t TenOClock()
{
    // Only the date and hour are set; the tests rely on the result being 36,000,000 ms after
    // midnight (10 × 3,600,000).
    sys::LocalTime lt;
    lt.nYear = 2026;
    lt.nMonth = 6;
    lt.nDay = 15;
    lt.nHour = 10;
    return sys::FromLocalTime(lt);
}

// Start-up; the first tick's command socket listens on an ephemeral port.
bool StartApp(CCardovellineApp& app)
{
    if (!app.StartUp({}))
        return false;
    // This is set after StartUp, so the value read from the settings file is overridden before the
    // first OnTimer opens the socket.
    app.m_strIncomingPort = "0";
    return true;
}

struct TickFixture : ::testing::Test
{
    TempDir dir;
    // Starts at tick 5,000,000 and at ten o'clock; the tests then advance ticks and wall time
    // separately.
    ManualClock clock{5000000, TenOClock()};
    std::unique_ptr<WorkingFolder> wf;
    // The working folder is switched for each test and restored in TearDown, before the fixture's
    // TempDir is destroyed.
    void SetUp() override { wf = std::make_unique<WorkingFolder>(dir.Path()); }
    void TearDown() override { wf.reset(); }
};
} // namespace

using Tick = TickFixture;

// Between wall-clock seconds, the milliseconds since midnight follow the tick counter; when a new
// second is seen, they are re-anchored to the wall clock.
TEST_F(Tick, ClockFollowsTicksAndReBasesOncePerSecond)
{
    CCardovellineApp app;
    ASSERT_TRUE(StartApp(app));
    app.OnTimer();
    EXPECT_EQ(app.m_n64MsSinceMidnight, 36000000); // not the uptime: the first tick is anchored
    for (int i = 1; i <= 3; ++i)
    {
        clock.SetTicks(clock.Ticks() + 100); // ticks run fast, the wall clock stays in its second
        app.OnTimer();
        // Three advances of 100 ticks give 36,000,100, 36,000,200 and 36,000,300.
        EXPECT_EQ(app.m_n64MsSinceMidnight, 36000000 + 100 * i);
    }
    // The wall clock moves to 10:00:01 while the ticks stand still.
    clock.SetNow(TenOClock() + 1);
    app.OnTimer(); // takes the new second as its tick time
    // Still 300 ms past ten, because the ticks have not moved since the previous call.
    EXPECT_EQ(app.m_n64MsSinceMidnight, 36000300);
    app.OnTimer(); // re-anchors on it
    // Re-anchored on 10:00:01, the time jumps to 36,001,000 without any tick passing.
    EXPECT_EQ(app.m_n64MsSinceMidnight, 36001000);
    clock.SetTicks(clock.Ticks() + 30);
    app.OnTimer();
    // 30 ticks on top of the new anchor give 36,001,030.
    EXPECT_EQ(app.m_n64MsSinceMidnight, 36001030);
}

// While m_bInOnTimer is set, OnTimer returns without touching the tick time, the clock or the
// queue, and it leaves the flag as it found it.
TEST_F(Tick, ANestedTickDoesNothing)
{
    CCardovellineApp app;
    ASSERT_TRUE(StartApp(app));
    app.OnTimer();
    const std::time_t tickTime = app.m_TickTime;
    const int64_t ms = app.m_n64MsSinceMidnight;
    auto* entry = new CQueue;
    // This entry expired ten seconds before ten o'clock, so an ordinary tick would remove it.
    entry->m_Expires = TenOClock() - 10;
    app.m_QueueArray.push_back(entry);
    app.m_bInOnTimer = true;
    clock.SetNow(TenOClock() + 5);
    clock.SetTicks(clock.Ticks() + 5000);
    app.OnTimer();
    EXPECT_EQ(app.m_TickTime, tickTime);
    EXPECT_EQ(app.m_n64MsSinceMidnight, ms);
    EXPECT_EQ(app.m_QueueArray.size(), 1u);
    EXPECT_TRUE(app.m_bInOnTimer);
    app.m_bInOnTimer = false;
    app.OnTimer();
    // With the guard cleared, the next tick sweeps the expired entry.
    EXPECT_TRUE(app.m_QueueArray.empty());
}

// With a 5 s delay and a 7 s timeout, StartUp opens a watchdog timer. Ticks then set it to 7 every
// 100 ticks, and destroying the app closes it.
TEST_F(Tick, WatchdogOpensKicksAtItsCadenceAndCloses)
{
    const std::string log = dir / "watchdog.log";
    ::setenv("TESSIFAR_STANDIN_LOG", log.c_str(), 1);
    WriteFile(dir / "Cardovelline.ini", "[KickOff]\nDelay-In-Seconds=5\nTimeout-In-Seconds=7\n");
    {
        CCardovellineApp app;
        ASSERT_TRUE(StartApp(app));
        ASSERT_TRUE(app.m_bWatchdogBound);
        // The 5 s delay is held as 100 ticks between kicks.
        EXPECT_EQ(app.m_nWatchdogKickIntervalTicks, 100);
        const std::string open = ReadFile(log);
        // The open line records the process id and the name, followed by the handle the call
        // returned.
        EXPECT_EQ(open, "open " + std::to_string(sys::CurrentProcessId()) + " Cardovelline -> " +
                            std::to_string(app.m_nWatchdogHandle) + "\n");
        const std::string set = "set " + std::to_string(app.m_nWatchdogHandle) + " 7\n";
        app.OnTimer();
        EXPECT_EQ(ReadFile(log), open + set); // the first tick kicks at once
        for (int i = 0; i < 99; ++i)
            app.OnTimer();
        EXPECT_EQ(ReadFile(log), open + set);
        app.OnTimer(); // the 100th tick after the first
        EXPECT_EQ(ReadFile(log), open + set + set);
        for (int i = 0; i < 100; ++i)
            app.OnTimer();
        // Each further run of 100 ticks adds exactly one set line.
        EXPECT_EQ(ReadFile(log), open + set + set + set);
    }
    std::string all = ReadFile(log);
    // Destroying the app writes a close as the last watchdog call.
    EXPECT_EQ(all.substr(all.rfind("close")), "close 1\n");
    ::unsetenv("TESSIFAR_STANDIN_LOG");
}

// If either the delay or the timeout is 0, StartUp binds no watchdog. Ticks then leave the kick
// counter at 0, and no line reaches the log.
TEST_F(Tick, WithoutTheWatchdogNothingIsOpenedOrClosed)
{
    const std::string log = dir / "watchdog.log";
    ::setenv("TESSIFAR_STANDIN_LOG", log.c_str(), 1);
    // A timeout of 0 keeps the library unloaded; a delay of 0 likewise.
    for (const char* kick : {"Delay-In-Seconds=5\nTimeout-In-Seconds=0\n", "Delay-In-Seconds=0\n"})
    {
        WriteFile(dir / "Cardovelline.ini", std::string("[KickOff]\n") + kick);
        CCardovellineApp app;
        ASSERT_TRUE(StartApp(app));
        EXPECT_FALSE(app.m_bWatchdogBound);
        for (int i = 0; i < 3; ++i)
            app.OnTimer();
        EXPECT_EQ(app.m_nWatchdogTickCounter, 0);
    }
    EXPECT_EQ(ReadFile(log), "");
    ::unsetenv("TESSIFAR_STANDIN_LOG");
}

// A library in the working folder is never loaded.
TEST_F(Tick, MissingWatchdogLibraryLeavesTheWatchdogOff)
{
    TempDir empty;
    // The library sits only in the working folder, and the library folder variable points at an
    // empty folder, so no library is found.
    std::filesystem::copy_file(testsupport::BinDir() + "/libtessifar.so", dir / "libtessifar.so");
    ::setenv("CARDOVELLINE_LIB_DIR", empty.Path().c_str(), 1);
    WriteFile(dir / "Cardovelline.ini", "[KickOff]\nDelay-In-Seconds=5\nTimeout-In-Seconds=7\n");
    {
        CCardovellineApp app;
        ASSERT_TRUE(StartApp(app));
        // Without the library, the watchdog stays unbound and its timer is never opened, even
        // though the settings ask for one.
        EXPECT_FALSE(app.m_bWatchdogBound);
        EXPECT_FALSE(app.m_bWatchdogTimerOpen);
        app.OnTimer();
    } // the destructor closes nothing that was not opened
    ::unsetenv("CARDOVELLINE_LIB_DIR");
}

// Expired entries are removed or kept according to their level and status. Unexpired entries are
// always kept, and so is an entry held in the last-frame slot until the slot lets go of it.
TEST_F(Tick, ExpirySweepTable)
{
    struct Case
    {
        int level;
        int status;
        bool expired;
        bool inSlot;
        bool goes;
    };
    const Case cases[] = {
        {QL_QUEUE, QST_IN_QUEUE, true, false, true},
        {QL_QUEUE, QST_IN_QUEUE, false, false, false},
        {QL_COPY, QST_COPYING_ORIG, true, false, false},
        {QL_COPY, QST_COPIED, true, false, true},
        {QL_BUFFER, QST_PAUSED, true, false, false},
        {QL_BUFFER, QST_RECORDING, true, false, true},
        {QL_PLAY, QST_PLAYING, true, false, false},
        {QL_PLAY, QST_DONE, true, false, true},
        {QL_PLAY, QST_ERROR, true, false, true},
        {QL_PLAY, QST_ERROR, true, true, false},
        {QL_RECORD, QST_RECORDED_DONE, true, false, true},
        {QL_RECORD, QST_RECORDED_COPIED, true, false, false},
    };
    CCardovellineApp app;
    ASSERT_TRUE(StartApp(app));
    app.OnTimer();
    std::vector<CQueue*> keep;
    for (const Case& c : cases)
    {
        auto* e = new CQueue;
        e->m_eQueueLevelDesired = static_cast<eQueueLevel>(c.level);
        e->m_eQueueStatus = static_cast<eQueueStatus>(c.status);
        // Expired entries lie one second before ten o'clock; the others expire an hour after it.
        e->m_Expires = c.expired ? TenOClock() - 1 : TenOClock() + 3600;
        if (c.inSlot)
            app.m_pLastFrameQueueEntry = e;
        app.m_QueueArray.push_back(e);
        if (!c.goes)
            keep.push_back(e);
    }
    // The sweep happens on the tick that sees the later wall time, because the first tick ran
    // before the entries were added.
    clock.SetNow(TenOClock() + 1);
    app.OnTimer();
    EXPECT_EQ(app.m_QueueArray, keep); // survivors keep their order
    app.m_pLastFrameQueueEntry = nullptr;
    app.OnTimer();
    EXPECT_EQ(app.m_QueueArray.size(), keep.size() - 1); // out of its slot, it goes
}

// The caption shows the playing entry's file name, cut short if long, and the whole hours, minutes
// and seconds left. It becomes empty once no entry plays.
TEST_F(Tick, CaptionFollowsThePlayingEntryAndEmptiesAfterPlay)
{
    testsupport::FakeGraph::Script script; // the playing entry's engine keeps playing
    CCardovellineApp app;
    ASSERT_TRUE(StartApp(app));
    auto* e = new CQueue;
    e->AttachGraph(std::make_unique<testsupport::FakeGraph>(&script), 0);
    e->m_eQueueLevelDesired = QL_PLAY;
    e->m_eQueueStatus = QST_PLAYING;
    e->m_Expires = TenOClock() + 3600;
    e->m_strFilename = std::string(56, 'n') + ".mpg";
    e->m_n64LengthIn100NanoSeconds = INT64_C(3725000) * 10000; // 1:02:05
    // The play position is 2 s into the clip, leaving 3,725,000 - 2,000 = 3,723,000 ms, shown as
    // 01:02:03.
    e->m_n64CurrentTimeIn100NanoSeconds = INT64_C(2000) * 10000;
    app.m_QueueArray.push_back(e);
    app.m_pPlayQueueEntry = e;
    app.OnTimer();
    // The 60-character name is cut to its first 37 characters, followed by three dots.
    EXPECT_EQ(app.m_strCaption, std::string(37, 'n') + "...\nTime Left: 01:02:03");
    app.m_pPlayQueueEntry = nullptr;
    app.OnTimer();
    EXPECT_EQ(app.m_strCaption, "");
}

namespace
{
// A plain loopback client of the app's command socket.
class Client
{
public:
    // Connects at once to the loopback address; Connected reports whether that succeeded.
    explicit Client(int port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_bConnected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~Client() { ::close(m_fd); }
    bool Connected() const { return m_bConnected; }
    // Everything that arrives within the wait.
    std::string Read(int waitMs = 300)
    {
        std::string out;
        pollfd p{m_fd, POLLIN, 0};
        // After the first arrival, the wait shortens to 50 ms, so the read ends soon after the
        // sender pauses. A closed or failed connection also ends it.
        while (::poll(&p, 1, waitMs) > 0)
        {
            char buf[4096];
            ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            out.append(buf, static_cast<size_t>(n));
            waitMs = 50;
        }
        return out;
    }

private:
    int m_fd = -1;
    bool m_bConnected = false;
};
} // namespace

// Both senders of the time-left line and the play-state notice, seen by a
// real client: a change of one second gives two R3 lines, a jump of 2 s or
// more only the caption sender's; R1 is recorded, R3 never.
TEST_F(Tick, PlayStateAndTimeLeftLinesReachTheClient)
{
    CCardovellineApp app;
    ASSERT_TRUE(StartApp(app));
    app.OnTimer();
    ASSERT_NE(app.m_pSocket, nullptr);
    const int port = app.m_pSocket->ListeningPort();
    ASSERT_GT(port, 0);
    Client client(port);
    ASSERT_TRUE(client.Connected());
    // Pumps the socket for up to 50 rounds of 20 ms, until it has accepted the client.
    for (int i = 0; i < 50 && !app.m_pSocket->IsConnected(); ++i)
        app.m_pSocket->Pump(20);
    ASSERT_TRUE(app.m_pSocket->IsConnected());

    // Static, because a local declared after app would be destroyed before app and the engine that
    // app still holds.
    static testsupport::FakeGraph::Script script; // the playing entry's engine keeps playing
    auto* e = new CQueue;
    e->AttachGraph(std::make_unique<testsupport::FakeGraph>(&script), 0);
    e->m_nChannel = 0;
    e->m_nSequence = 6001;
    e->m_n64RequestId = 0;
    e->m_strFilename = "news.mpg";
    e->m_eQueueLevelDesired = QL_PLAY;
    e->m_eQueueStatus = QST_PLAYING;
    // The state change makes the tick send the R1 Playing notice once and then clear the flag.
    e->m_bStateChanged = true;
    e->m_Expires = TenOClock() + 3600;
    e->m_n64LengthIn100NanoSeconds = INT64_C(10000) * 10000;
    app.m_QueueArray.push_back(e);
    app.m_pPlayQueueEntry = e;
    // Lines recorded during start-up are cleared, so only this test's lines are checked.
    app.m_saHistory.clear();

    struct Step
    {
        int64_t currentMs;
        const char* lines;
    };
    // At 0 ms the notice and one R3 line are sent. At 500 ms the whole seconds left drop from 10
    // to 9, a change of one, so both senders send. At 700 ms the seconds left are still 9, so
    // nothing is sent. At 4,000 ms the jump of more than 2 s leaves only the caption sender's
    // line.
    const Step steps[] = {
        {0, "R1 0 6001 0 Playing.\nR3 0 6001 0 Time Left: 00:00:10.000 Current Frame: 000000\n"},
        {500, "R3 0 6001 0 Time Left: 00:00:09.500 Current Frame: 000000\n"
              "R3 0 6001 0 Time Left: 00:00:09.500 Current Frame: 000000\n"},
        {700, ""},
        {4000, "R3 0 6001 0 Time Left: 00:00:06.000 Current Frame: 000000\n"}, // a seek: caption sender only
    };
    for (const Step& s : steps)
    {
        e->m_n64CurrentTimeIn100NanoSeconds = s.currentMs * 10000;
        app.OnTimer();
        // Reads wait up to 2 s when lines are expected, and 200 ms to confirm that nothing
        // arrives.
        EXPECT_EQ(client.Read(*s.lines ? 2000 : 200), s.lines) << s.currentMs;
    }
    EXPECT_FALSE(e->m_bStateChanged);
    // Only the R1 notice enters the history; R3 lines are never recorded.
    EXPECT_EQ(app.m_saHistory, std::deque<std::string>{"R1 0 6001 0 Playing."});
    // The caption shows whole seconds left, 10,000 - 4,000 = 6,000 ms, without milliseconds.
    EXPECT_EQ(app.m_strCaption, "news.mpg\nTime Left: 00:00:06");
}
