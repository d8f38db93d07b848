/*
 * Checks the application's queue command from the reply a client reads on the command socket and
 * from the fields of the entry it creates. It covers how each parameter key is parsed, including
 * frame counts, dates, clamping and fallbacks, and which file names are refused. It also covers
 * the answer a repeated request gets once it finds its existing entry, depending on that entry's
 * status, level and slot. Some cases check entries that are copied, paused, buffering or holding a
 * last frame, and one checks that the header noted in the log is read inside the folder that was
 * checked.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <thread>
#include <unistd.h>

#include "queue_app_fixture.h"
#include "engines/media_info/audio_file_header.h"
#include "support/manual_clock.h"
#include "support/media_clips.h"

using QueueCommandTest = QueueAppTest;

TEST_F(QueueCommandTest, LevelQueueAnswersAtOnceAndKeepsTheParameters)
{
    // Request numbers are channel, sequence and request id, and they appear in that order in each
    // reply.
    EXPECT_TRUE(Queue(1, 2, 3,
                      "Level=Queue;Filename=\\\\server\\share\\clips\\a.mpg;StartChannel=4;EndChannel=5;"
                      "KeepLastFrameAfterPlayCompletes=No;PlayFromTime=1500;PlayToTimeInMS=9000;PauseAtTime=700;"
                      "PauseAtStart;StartTime=10:20:30;StopTime=01/02/2030 11:00:05;Background;"));
    // A Queue-level request is answered as soon as it is stored.
    EXPECT_EQ(TakeSent(), std::vector<std::string>{"R2 1 2 3 Operation Successfully completed."});
    ASSERT_EQ(m_app->m_QueueArray.size(), 1u);
    const CQueue* e = Entry(0);
    // The name is split at the last backslash into folder and file name.
    EXPECT_EQ(e->m_strPath, "\\\\server\\share\\clips\\");
    EXPECT_EQ(e->m_strFilename, "a.mpg");
    EXPECT_EQ(e->m_eQueueLevelDesired, QL_QUEUE);
    EXPECT_EQ(e->m_eQueueStatus, QST_IN_QUEUE);
    EXPECT_EQ(e->m_nStartChannel, 4);
    EXPECT_EQ(e->m_nEndChannel, 5);
    EXPECT_TRUE(e->m_bKeepLastFrameAfterPlayCompletes); // presence counts, whatever the value
    EXPECT_EQ(e->m_n64PlayFromMS, 1500);
    EXPECT_EQ(e->m_n64PlayToMS, 9000);
    EXPECT_EQ(e->m_n64PauseAtMS, 700);
    EXPECT_TRUE(e->m_bPauseAtStart);
    // 10:20:30 becomes milliseconds after midnight: 36000000 + 1200000 + 30000 = 37230000.
    EXPECT_EQ(e->m_n64StartTimeMS, 10 * 3600000 + 20 * 60000 + 30 * 1000);
    // A stop time that includes a date keeps only its time of day: 11:00:05 gives 39605000.
    EXPECT_EQ(e->m_n64StopTimeMS, 11 * 3600000 + 5 * 1000);
    EXPECT_TRUE(e->m_bBackground);
    // NotBefore and Expires were not given, so both take the current tick time.
    EXPECT_EQ(e->m_NotBefore, m_app->m_TickTime);
    EXPECT_EQ(e->m_Expires, m_app->m_TickTime);
}

TEST_F(QueueCommandTest, FrameKeysUseTheRateGivenBeforeThem)
{
    // 30 frames at 29.97 fps and at 25 fps; the rate after a key does not apply to it.
    Queue(0, 1, 1, "Filename=a.mpg;PlayFromTimeInFrames=30;FrameRateX1000=25000;PlayToTimeInFrames=50;");
    // PlayFromTimeInFrames is read before any rate is given and uses the default rate, while
    // PlayToTimeInFrames uses the 25 fps given before it.
    EXPECT_EQ(Entry(0)->m_n64PlayFromMS, 1002);
    EXPECT_EQ(Entry(0)->m_n64PlayToMS, 2001);
    // Results below 15 ms become 0.
    Queue(0, 2, 1, "Filename=b.mpg;PlayFromTimeInFrames=0;");
    EXPECT_EQ(Entry(1)->m_n64PlayFromMS, 0);
}

TEST_F(QueueCommandTest, DatesAndTimesOfNotBeforeAndExpires)
{
    Queue(0, 1, 1, "Filename=a.mpg;NotBefore=07/04/2031 13:14:15;Expires=23:59:58;");
    std::tm tm{};
    tm.tm_year = 131;
    tm.tm_mon = 6;
    tm.tm_mday = 4;
    tm.tm_hour = 13;
    tm.tm_min = 14;
    tm.tm_sec = 15;
    tm.tm_isdst = -1;
    // tm_year counts from 1900 and tm_mon from 0, and tm_isdst −1 lets mktime choose daylight
    // saving, so this is the same local time the command should produce.
    EXPECT_EQ(Entry(0)->m_NotBefore, std::mktime(&tm));
    // A time with no date takes its day from the tick time.
    const sys::LocalTime expires = sys::ToLocalTime(Entry(0)->m_Expires);
    const sys::LocalTime tick = sys::ToLocalTime(m_app->m_TickTime);
    EXPECT_EQ(expires.nYear, tick.nYear);
    EXPECT_EQ(expires.nMonth, tick.nMonth);
    EXPECT_EQ(expires.nDay, tick.nDay);
    EXPECT_EQ(expires.nHour, 23);
    EXPECT_EQ(expires.nMinute, 59);
    EXPECT_EQ(expires.nSecond, 58);
}

TEST_F(QueueCommandTest, NamesThatWouldLeaveTheCacheFolderAreInvalid)
{
    const char* params[] = {
        "Level=Copy;",                                // no Filename: the name "."
        "Level=Copy;Filename=;",                      // empty
        "Level=Copy;Filename=\\\\server\\share\\..;", // ".."
        "Level=Copy;Filename=\\\\server\\share\\.;",
        "Level=Copy;Filename=\\\\server\\share\\C:x.mpg;",
        "Level=Copy;Filename=\\\\server\\share\\clips\\;", // a folder, no name
    };
    for (const char* p : params)
    {
        // Each name is refused with one R0 reply, and no entry is stored.
        EXPECT_FALSE(Queue(7, 8, 9, p)) << p;
        EXPECT_EQ(TakeSent(), std::vector<std::string>{"R0 7 8 9 Invalid command."}) << p;
    }
    EXPECT_TRUE(m_app->m_QueueArray.empty());
}

// A "/" inside a password must not split the name: the Windows form splits at
// "\" only, and a file name that would keep part of a credential group is
// refused; nothing of the password reaches the technical log.
TEST_F(QueueCommandTest, APasswordWithASlashNeverSplitsTheName)
{
    // The log is switched on here so that the test can show the password never reaches it.
    m_app->m_bTechLogEnable = true;
    // Splitting at the last backslash would leave "|user|pa/ss99|a.mpg", which still holds part of
    // the credential group, so the request is refused.
    EXPECT_FALSE(Queue(7, 8, 9, "Level=Queue;Filename=ftp:\\\\host\\dir\\|user|pa/ss99|a.mpg;"));
    EXPECT_EQ(TakeSent(), std::vector<std::string>{"R0 7 8 9 Invalid command."});
    // The slash form is refused for the same reason.
    EXPECT_FALSE(Queue(7, 8, 10, "Level=Queue;Filename=ftp://host/dir/|user|pa/ss99|a.mpg;"));
    EXPECT_EQ(TakeSent(), std::vector<std::string>{"R0 7 8 10 Invalid command."});
    EXPECT_TRUE(m_app->m_QueueArray.empty());
    // A whole group before the last "\" leaves a clean file name.
    EXPECT_TRUE(Queue(7, 8, 11, "Level=Queue;Filename=ftp:\\\\host\\dir\\|user|pa/ss99|\\a.mpg;"));
    ASSERT_EQ(m_app->m_QueueArray.size(), 1u);
    EXPECT_EQ(Entry(0)->m_strFilename, "a.mpg");
    EXPECT_EQ(Entry(0)->m_strPath, "ftp:\\\\host\\dir\\|user|pa/ss99|\\");
    const std::string logs = testsupport::ReadFilesIn(m_dir.Path());
    // The log shows the file name but nothing of the password.
    EXPECT_NE(logs.find("Filename = a.mpg"), std::string::npos) << logs;
    EXPECT_EQ(logs.find("ss99"), std::string::npos) << logs;
}

TEST_F(QueueCommandTest, CopyOfADrivePathIsDoneWithoutCopyAndAnsweredOnTheResend)
{
    const std::string line = "Level=Copy;Filename=X:\\clips\\a.mpg;";
    EXPECT_TRUE(Queue(0, 1, 2, line));
    // A drive path needs no copy, so the entry is marked copied with no reply, and its copy folder
    // is the source folder.
    EXPECT_TRUE(TakeSent().empty());
    EXPECT_EQ(Entry(0)->m_eQueueStatus, QST_COPIED);
    EXPECT_EQ(Entry(0)->m_strCopyFolder, "X:\\clips\\");
    // The same line sent again finds the entry, answers success and adds no second entry.
    Queue(0, 1, 2, line);
    EXPECT_EQ(TakeSent(), std::vector<std::string>{"R2 0 1 2 Operation Successfully completed."});
    EXPECT_EQ(m_app->m_QueueArray.size(), 1u);
}

TEST_F(QueueCommandTest, WithoutLocalCacheEveryCopyLevelIsCopiedAtOnce)
{
    m_app->m_bUseLocalCache = false;
    // Without the cache even a Play request on a share is copied at once, while a Queue-level
    // request stays in the queue.
    Queue(0, 1, 2, "Level=Play;Filename=\\\\server\\share\\a.mpg;");
    EXPECT_EQ(Entry(0)->m_eQueueStatus, QST_COPIED);
    EXPECT_EQ(Entry(0)->m_strCopyFolder, "\\\\server\\share\\");
    Queue(0, 2, 2, "Level=Queue;Filename=\\\\server\\share\\b.mpg;");
    EXPECT_EQ(Entry(1)->m_eQueueStatus, QST_IN_QUEUE);
}

// A found entry: its state, what the request asks, and the answer.
TEST_F(QueueCommandTest, FoundEntryTable)
{
    enum Slot
    {
        NONE,
        COPY,
        BACKGROUND_COPY,
        BUFFER,
        PLAY
    };
    struct Case
    {
        eQueueStatus status;
        eQueueLevel entryLevel;
        const char* requested;
        Slot slot;
        const char* reply; // "" for none
        eQueueStatus statusAfter;
        eQueueLevel levelAfter;
    };
    const Case cases[] = {
        {QST_DONE, QL_PLAY, "Queue", NONE, "R2 0 1 2 Operation Successfully completed.", QST_IN_QUEUE, QL_PLAY},
        {QST_PLAYED, QL_PLAY, "Play", NONE, "R2 0 1 2 Operation Successfully completed.", QST_IN_QUEUE, QL_PLAY},
        {QST_RECORDED_DONE, QL_RECORD_STOP, "Copy", NONE, "R2 0 1 2 Operation Successfully completed.",
         QST_IN_QUEUE, QL_RECORD_STOP},
        // One request, one answer: the failure, not also a success.
        {QST_ERROR, QL_COPY, "Copy", NONE, "R0 0 1 2 Operation Failed.", QST_IN_QUEUE, QL_COPY},
        {QST_ERROR, QL_COPY, "Queue", NONE, "R0 0 1 2 Operation Failed.", QST_IN_QUEUE, QL_COPY},
        {QST_ERROR, QL_BUFFER, "Buffer", NONE, "R0 0 1 2 Operation Failed.", QST_IN_QUEUE, QL_BUFFER},
        {QST_COPIED, QL_COPY, "Copy", NONE, "R2 0 1 2 Operation Successfully completed.", QST_COPIED, QL_COPY},
        {QST_COPIED, QL_COPY, "Buffer", NONE, "", QST_COPIED, QL_BUFFER},
        {QST_BUFFERED, QL_BUFFER, "Buffer", NONE, "R2 0 1 2 Operation Successfully completed.", QST_BUFFERED,
         QL_BUFFER},
        {QST_BUFFERED, QL_PLAY, "Copy", NONE, "R2 0 1 2 Operation Successfully completed.", QST_BUFFERED, QL_PLAY},
        {QST_IN_QUEUE, QL_COPY, "Copy", NONE, "", QST_IN_QUEUE, QL_COPY},
        {QST_IN_QUEUE, QL_RECORD_PAUSE, "Record", NONE, "", QST_IN_QUEUE, QL_RECORD},
        // Busy entries: no answer, only the level moves.
        {QST_PLAYING, QL_PLAY, "Buffer", PLAY, "", QST_PLAYING, QL_PLAY},
        {QST_BUFFER_INIT_RETRY, QL_BUFFER, "Play", BUFFER, "", QST_BUFFER_INIT_RETRY, QL_PLAY},
        {QST_COPYING_ORIG, QL_COPY, "Copy", COPY, "", QST_COPYING_ORIG, QL_COPY},
        // The background lane counts as busy too: never re-armed or marked copied under its copy.
        {QST_ERROR, QL_COPY, "Copy", BACKGROUND_COPY, "", QST_ERROR, QL_COPY},
        {QST_COPYING_BACKUP, QL_COPY, "Queue", BACKGROUND_COPY, "", QST_COPYING_BACKUP, QL_COPY},
    };
    // Each case uses its own file name, so every request creates a fresh entry, which is then
    // forced into the case's state.
    int n = 0;
    for (const Case& c : cases)
    {
        const std::string name = "clip" + std::to_string(++n) + ".mpg";
        Queue(0, 1, 2, "Level=Queue;Filename=\\\\server\\share\\" + name + ";");
        TakeSent();
        CQueue* e = m_app->m_QueueArray.back();
        e->m_eQueueStatus = c.status;
        e->m_eQueueLevelDesired = c.entryLevel;
        // Indexed by Slot, and NONE maps to no slot.
        CQueue** slots[] = {nullptr, &m_app->m_pCopyQueueEntry, &m_app->m_pBackgroundCopyQueueEntry,
                            &m_app->m_pBufferQueueEntry, &m_app->m_pPlayQueueEntry};
        if (c.slot != NONE)
            *slots[c.slot] = e;
        // The share name is written in upper case here, and the request still finds the entry, so
        // the server part is matched without regard to case.
        const bool bEnded = Queue(0, 1, 2, std::string("Level=") + c.requested + ";Filename=\\\\SERVER\\share\\" + name + ";");
        const std::vector<std::string> sent = TakeSent();
        SCOPED_TRACE(name);
        if (*c.reply)
            EXPECT_EQ(sent, std::vector<std::string>{c.reply});
        else
            EXPECT_TRUE(sent.empty());
        // The command returns true only for entries that sit in no slot.
        EXPECT_EQ(bEnded, c.slot == NONE);
        EXPECT_EQ(e->m_eQueueStatus, c.statusAfter);
        EXPECT_EQ(e->m_eQueueLevelDesired, c.levelAfter);
        // Empties the slot again so that the next case's entry does not find this one busy.
        if (c.slot != NONE)
            *slots[c.slot] = nullptr;
    }
    // Every request found its entry: nothing was created twice.
    EXPECT_EQ(m_app->m_QueueArray.size(), std::size(cases));
}

// The re-sent line of a failed request answers "Operation Failed." whatever
// R0 the failure had when it happened (its cause, or a stop's), and re-arms
// the entry as a new attempt whose failure is not answered yet.
TEST_F(QueueCommandTest, AFailureAnsweredAlreadyStillAnswersOperationFailedAndIsReArmed)
{
    Queue(0, 1, 2, "Level=Queue;Filename=\\\\server\\share\\a.mpg;");
    TakeSent();
    CQueue* e = m_app->m_QueueArray.back();
    // Runs once with a failure already answered and once with a failure never answered, and the
    // re-sent request must answer the same in both.
    for (const char* answered : {"Aborted due to StopAllOperations.", ""})
    {
        SCOPED_TRACE(answered);
        e->m_eQueueStatus = QST_ERROR;
        if (*answered)
            m_app->SendCopyFailure(e, answered);
        EXPECT_EQ(e->m_bFailureAnswered.load(), *answered != 0);
        // Drops the failure reply so that only the resend's answer is compared.
        TakeSent();
        EXPECT_TRUE(Queue(0, 1, 2, "Level=Copy;Filename=\\\\server\\share\\a.mpg;"));
        EXPECT_EQ(TakeSent(), std::vector<std::string>{"R0 0 1 2 Operation Failed."});
        // The entry is back in the queue as a new attempt, and its answered flag is cleared for
        // that attempt.
        EXPECT_EQ(e->m_eQueueStatus, QST_IN_QUEUE);
        EXPECT_FALSE(e->m_bFailureAnswered);
    }
}

TEST_F(QueueCommandTest, NamingTheHeldLastFrameReleasesItAndAnswers)
{
    Queue(0, 1, 2, "Level=Play;Filename=X:\\a.mpg;");
    CQueue* e = Entry(0);
    auto* script = GiveFakeEngine(e);
    e->m_eQueueStatus = QST_PLAYED;
    // The entry is put in the last-frame slot, so it holds its last frame after playing.
    m_app->m_pLastFrameQueueEntry = e;
    TakeSent();
    Queue(0, 1, 2, "Level=Play;Filename=X:\\a.mpg;");
    EXPECT_EQ(m_app->m_pLastFrameQueueEntry, nullptr);
    // The held frame is released through the engine's clean-up before the entry is re-armed.
    EXPECT_EQ(script->calls, std::vector<std::string>{"CleanupPlay cleaning up last frame of"});
    EXPECT_EQ(TakeSent(), std::vector<std::string>{"R2 0 1 2 Operation Successfully completed."});
    // Re-armed, then (a drive path) copied at once: it will be played again.
    EXPECT_EQ(e->m_eQueueStatus, QST_COPIED);
}

TEST_F(QueueCommandTest, APlayRequestAbortsABufferOnlyBuffering)
{
    Queue(0, 1, 1, "Level=Buffer;Filename=X:\\b.mpg;");
    CQueue* pBuffering = Entry(0);
    auto* script = GiveFakeEngine(pBuffering);
    // A Buffer-level entry part-way through buffering sits in the buffer slot.
    pBuffering->m_eQueueStatus = QST_BUFFER_INIT_RETRY;
    m_app->m_pBufferQueueEntry = pBuffering;
    TakeSent();
    Queue(0, 2, 2, "Level=Play;Filename=X:\\p.mpg;");
    // The abort reply carries the buffering entry's numbers (0 1 1), not those of the Play
    // request.
    EXPECT_EQ(TakeSent(),
              std::vector<std::string>{"R1 0 1 1 Aborting bufferring to allow something else to play instead."});
    // The aborted entry goes back to copied, so that it can be buffered again later.
    EXPECT_EQ(pBuffering->m_eQueueStatus, QST_COPIED);
    EXPECT_EQ(m_app->m_pBufferQueueEntry, nullptr);
    EXPECT_EQ(script->calls, std::vector<std::string>{"CleanupPlay bufferring"});

    // A Buffer request for another clip leaves a Buffer-only buffering alone.
    Queue(0, 3, 3, "Level=Buffer;Filename=X:\\c.mpg;");
    // Entry 2 is put in the buffer slot by hand, and a Buffer request for another clip must leave
    // it there.
    m_app->m_pBufferQueueEntry = Entry(2);
    Queue(0, 4, 4, "Level=Buffer;Filename=X:\\d.mpg;");
    EXPECT_EQ(m_app->m_pBufferQueueEntry, Entry(2));
    // Empties the slot before the fixture tears down.
    m_app->m_pBufferQueueEntry = nullptr;
}

TEST_F(QueueCommandTest, RequeueOfAPausedEntryResumesIt)
{
    Queue(0, 1, 2, "Level=Play;Filename=X:\\a.mpg;");
    CQueue* e = Entry(0);
    auto* script = GiveFakeEngine(e);
    e->m_eQueueStatus = QST_PAUSED;
    TakeSent();
    Queue(0, 1, 2, "Level=Play;Filename=X:\\a.mpg;");
    // The entry is resumed through the engine with "Pause 0", and it sends no reply.
    EXPECT_EQ(script->calls, std::vector<std::string>{"Pause 0"});
    EXPECT_EQ(e->m_eQueueStatus, QST_PLAYING);
    EXPECT_TRUE(TakeSent().empty());
}

// Numbers beyond 32 bits stop at the limits, as the request's own numbers do,
// instead of wrapping (4294967297 to 1, 3000000000 below 0).
TEST_F(QueueCommandTest, NumbersBeyondThirtyTwoBitsStopAtTheLimits)
{
    EXPECT_TRUE(Queue(0, 1, 1,
                      "Level=Queue;Filename=a.mpg;StartChannel=4294967297;EndChannel=-4294967297;"
                      "PlayFromTime=4294967297;PlayToTime=3000000000;PauseAtTime=-3000000000;"
                      "FrameRateX1000=4294967297;PlayToTimeInFrames=2147483647;"));
    const CQueue* e = Entry(0);
    // 4294967297 is held at INT32_MAX, and −4294967297 at INT32_MIN.
    EXPECT_EQ(e->m_nStartChannel, INT32_MAX);
    EXPECT_EQ(e->m_nEndChannel, INT32_MIN);
    EXPECT_EQ(e->m_n64PlayFromMS, INT32_MAX);
    // −3000000000 is below INT32_MIN, so it is held there.
    EXPECT_EQ(e->m_n64PauseAtMS, INT32_MIN);
    // A rate held at INT32_MAX: frames over a rate of about 2.1 million per second.
    EXPECT_EQ(e->m_n64PlayToMS, CCardovellineApp::FramesToMS(INT32_MAX, INT32_MAX));
}

TEST_F(QueueCommandTest, UnparsableNumbersAndDatesFallBackWithoutAnError)
{
    EXPECT_TRUE(Queue(0, 1, 1,
                      "Level=Bogus;Filename=a.mpg;StartChannel=abc;EndChannel=12x;PlayFromTime=-;"
                      "PlayFromTimeInFrames=zz;NotBefore=99/99/99999 99:99:99;Expires=not a time;"
                      "StartTime=xx:yy;FrameRateX1000=0;PlayToTimeInFrames=30;"));
    // The request is still answered with success.
    EXPECT_EQ(TakeSent(), std::vector<std::string>{"R2 0 1 1 Operation Successfully completed."});
    const CQueue* e = Entry(0);
    EXPECT_EQ(e->m_eQueueLevelDesired, QL_QUEUE);
    EXPECT_EQ(e->m_nStartChannel, 0);
    EXPECT_EQ(e->m_nEndChannel, 12);
    EXPECT_EQ(e->m_n64PlayFromMS, 0);
    EXPECT_EQ(e->m_n64PlayToMS, 0); // a rate of 0 gives 0, not a crash
    EXPECT_EQ(e->m_n64StartTimeMS, 0);
    // An unreadable date never leaves the value that mktime returns on failure.
    EXPECT_NE(e->m_NotBefore, -1);
}

// The header the technical log notes at queuing is read inside the folder
// that was checked: with a mapped subfolder swapped for a link to an outside
// folder over and over, no note ever gives the outside clip's length.
TEST_F(QueueCommandTest, TheQueuedHeaderIsReadInsideTheCheckedFolderWhileItIsSwappedForALink)
{
    const std::string outside = m_dir / "outside";
    std::filesystem::create_directories(m_strShare + "/clips");
    std::filesystem::create_directories(outside + "/clips");
    ASSERT_TRUE(testsupport::MakeWav(m_strShare + "/clips/clip.wav", 1));
    // The two files are made with different lengths, so a note can tell which one was read.
    ASSERT_TRUE(testsupport::MakeWav(outside + "/clips/clip.wav", 3));
    CAudioFileHeader inside, other;
    ASSERT_TRUE(inside.ReadHeader(m_strShare + "/clips/clip.wav", false));
    ASSERT_TRUE(other.ReadHeader(outside + "/clips/clip.wav", false));
    ASSERT_NE(inside.LengthInMS, other.LengthInMS);
    // clips.alt is a link to the outside folder, and the swapper keeps trading its name with
    // clips.
    ASSERT_EQ(symlink((outside + "/clips").c_str(), (m_strShare + "/clips.alt").c_str()), 0);

    m_app->m_bTechLogEnable = true;
    std::atomic<bool> stop{false};
    // RENAME_EXCHANGE swaps both names in one step, so at any moment "clips" is either the real
    // folder or the link to the outside folder.
    std::thread swapper(
        [&]
        {
            while (!stop.load())
                renameat2(AT_FDCWD, (m_strShare + "/clips").c_str(), AT_FDCWD, (m_strShare + "/clips.alt").c_str(),
                          RENAME_EXCHANGE);
        });
    // Each request uses a new sequence number, so each one creates an entry whose header is noted
    // in the log.
    for (int i = 1; i <= 300; ++i)
        Queue(1, i, 0, "Level=Queue;Filename=\\\\server\\share\\clips\\clip.wav;");
    stop = true;
    swapper.join();
    const std::string logs = testsupport::ReadFilesIn(m_dir.Path());
    // No note may carry the outside clip's length, and at least one must carry the inside clip's
    // length.
    EXPECT_EQ(logs.find("LengthInMS = " + std::to_string(other.LengthInMS) + ","), std::string::npos);
    EXPECT_NE(logs.find("LengthInMS = " + std::to_string(inside.LengthInMS) + ","), std::string::npos);
}
