// The record pass, the stop operations and the copy-out with an engine that
// records (the media-graph engine with its refusal lifted, on the virtual
// inputs): a recording started by a Queue request, stopped by a RecordStop
// request, by its stop time or by StopAllOperations, copied out to a mapped
// share or an FTP server and removed from the cache only once the copy-out
// succeeded; a full disk while recording ends in one R0 and no partial file.
#include "queue/queue_entry.h"
#include "engines/media_graph/directx_graph.h"
#include "platform/media/output_manager.h"
#include "support/py_ftp_server.h"
#include "support/small_mount.h"
#include "queue_app_fixture.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace
{
// The test-only engine: records where the running system's engine refuses.
class RecordingEngine : public CDirectXGraph
{
public:
    // Record forwards straight to the base class's RecordEntry with the entry and the error-text
    // pointer, so the recording runs through CDirectXGraph's own recording path.
    bool Record(CQueue* pEntry, std::string* pstrError) override { return RecordEntry(pEntry, pstrError); }
};

// Reads a whole file as bytes; a missing file gives an empty string, which IsFinishedAvi then
// rejects.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A recording counts as finished only when it is over 100000 bytes, starts with RIFF, has "AVI "
// as its form type at offset 8, and contains idx1 somewhere, so a file cut off before its index
// fails.
bool IsFinishedAvi(const std::string& bytes)
{
    return bytes.size() > 100000 && bytes.compare(0, 4, "RIFF") == 0 && bytes.compare(8, 4, "AVI ") == 0 &&
           bytes.find("idx1") != std::string::npos;
}

class RecordPass : public QueueAppTest
{
protected:
    // Turns on the virtual outputs, lists the video and audio inputs, and picks the last of each
    // for recording; an empty list would give index -1.
    void SetUp() override
    {
        QueueAppTest::SetUp();
        media::EnableVirtualOutputs("");
        media::EnumDeviceFriendlyNames(media::DeviceCategory::VideoInput, m_app->m_saVideoInputDevices);
        media::EnumDeviceFriendlyNames(media::DeviceCategory::AudioInput, m_app->m_saAudioInputDevices);
        m_app->m_nDeckLinkRecordVideoDevice = static_cast<int32_t>(m_app->m_saVideoInputDevices.size()) - 1;
        m_app->m_nDeckLinkRecordAudioDevice = static_cast<int32_t>(m_app->m_saAudioInputDevices.size()) - 1;
        m_app->m_nCaptureFileType = 0;
        m_app->m_eGraphType = GRAPH_DECKLINK;
        m_app->RegisterMediaHost();
        m_app->m_TickTime = std::time(nullptr);
        // The day clock starts at exactly 08:00:00 (8 × 3600000 ms), so a StopTime of 08:00:02
        // lies 2000 ms ahead.
        m_app->m_n64MsSinceMidnight = 8 * 3600000;
    }

    // Queues a recording and gives its entry the recording engine.
    CQueue* QueueRecording(const std::string& params)
    {
        // Queued as channel 1, sequence 1, request 101, which is why every reply checked below
        // carries "1 1 101".
        EXPECT_TRUE(Queue(1, 1, 101, "Level=Record;" + params));
        CQueue* e = Entry(m_app->m_QueueArray.size() - 1);
        // The new entry is taken as the last in the array, and it gets a RecordingEngine under
        // GRAPH_DECKLINK only if it has no engine yet.
        if (e && !e->ExistingGraph())
            e->AttachGraph(std::make_unique<RecordingEngine>(), GRAPH_DECKLINK);
        return e;
    }
    // One tick of the passes that matter here.
    void Tick()
    {
        // Refreshes the tick time before the passes; only the record pass and the foreground copy
        // lane (false) run here.
        m_app->m_TickTime = std::time(nullptr);
        m_app->ProcessRecordQueue();
        m_app->ProcessCopyQueue(&m_app->m_pCopyQueueEntry, false);
    }
    // Ticks every 50 ms for `ms`, or until `done` holds.
    template <class Done> bool TickFor(int ms, Done done)
    {
        // Uses the steady clock, so changes to wall time do not stretch or cut the wait; done is
        // also checked once more after time runs out, so the result reflects the last state.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end)
        {
            Tick();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return done();
    }
    int Count(const std::vector<std::string>& lines, const std::string& text)
    {
        // Counts lines that contain the text anywhere, not only at the start.
        return static_cast<int>(
            std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
    }
};

TEST_F(RecordPass, RecordStopRequestStopsTheRecordingAndItIsCopiedOutToTheShare)
{
    CQueue* e = QueueRecording("Filename=\\\\server\\share\\rec.mpg;");
    ASSERT_TRUE(e);
    // Ticks for 1.5 s with no early exit, so the recording has time to start.
    TickFor(1500, [] { return false; });
    EXPECT_EQ(e->m_eQueueStatus, QST_RECORDING);
    EXPECT_EQ(m_app->m_pRecordQueueEntry, e);
    EXPECT_EQ(access((m_strCache + "/rec.mpg").c_str(), F_OK), -1) << "no cache copy under its name while recording";

    ASSERT_TRUE(Queue(1, 1, 101, "Level=RecordStop;Filename=\\\\server\\share\\rec.mpg;"));
    ASSERT_EQ(m_app->m_QueueArray.size(), 1u) << "the stop request names the recording entry";
    // Allows up to 20 s for the stop, the finish and the copy-out to reach QST_RECORDED_DONE; on a
    // timeout the status is printed.
    ASSERT_TRUE(TickFor(20000, [&] { return e->m_eQueueStatus == QST_RECORDED_DONE; })) << e->m_eQueueStatus;

    EXPECT_TRUE(IsFinishedAvi(ReadAll(m_strShare + "/rec.mpg")));
    EXPECT_EQ(access((m_strCache + "/rec.mpg").c_str(), F_OK), -1) << "the cache copy goes once copied out";
    EXPECT_EQ(m_app->m_pRecordQueueEntry, nullptr);
    const std::vector<std::string> lines = TakeSent();
    // at finds the first line containing a text, so the EXPECT_LT checks below compare positions
    // and fix the order as started, stopped, completed.
    const auto at = [&](const std::string& text)
    { return std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }); };
    ASSERT_NE(at("R1 1 1 101 Started recording."), lines.end());
    ASSERT_NE(at("R1 1 1 101 Successfully stopped the current Record."), lines.end());
    ASSERT_NE(at("R2 1 1 101 Successfully completed recording."), lines.end());
    EXPECT_LT(at("Started recording."), at("Successfully stopped the current Record."));
    EXPECT_LT(at("Successfully stopped the current Record."), at("Successfully completed recording."));
    // No R0 anywhere: this run ends with R1 and R2 replies only.
    EXPECT_EQ(Count(lines, "R0"), 0);
}

TEST_F(RecordPass, StopTimeEndsTheRecordingAndItIsCopiedOutToFtp)
{
    // Url gives the ftp form of a name on this server, and Root is its folder on disk, read back
    // below.
    testsupport::PyFtpServer server;
    ASSERT_TRUE(server.Running());
    CQueue* e = QueueRecording("Filename=" + server.Url("rec.mpg") + ";StopTime=08:00:02;");
    ASSERT_TRUE(e);
    TickFor(800, [] { return false; });
    EXPECT_EQ(e->m_eQueueStatus, QST_RECORDING);
    // Moving the day clock 2000 ms forward reaches the StopTime of 08:00:02, so the next ticks end
    // the recording by time and not by a request.
    m_app->m_n64MsSinceMidnight = 8 * 3600000 + 2000;
    // Waits for either final status, so a failed copy-out ends the loop early; the status is then
    // checked on its own.
    ASSERT_TRUE(TickFor(30000, [&] { return e->m_eQueueStatus == QST_RECORDED_DONE || e->m_eQueueStatus == QST_ERROR; }));
    EXPECT_EQ(e->m_eQueueStatus, QST_RECORDED_DONE);
    // Ending by stop time leaves the desired level at QL_RECORD_STOP, the same as a RecordStop
    // request.
    EXPECT_EQ(e->m_eQueueLevelDesired, QL_RECORD_STOP);
    EXPECT_TRUE(IsFinishedAvi(ReadAll(server.Root() + "/rec.mpg")));
    EXPECT_EQ(access((m_strCache + "/rec.mpg").c_str(), F_OK), -1);
}

TEST_F(RecordPass, FailedCopyOutKeepsTheRecordingInTheCacheAndSaysSo)
{
    // The share has no folder named missing, so the copy-out cannot open its destination.
    CQueue* e = QueueRecording("Filename=\\\\server\\share\\missing\\rec.mpg;");
    ASSERT_TRUE(e);
    TickFor(600, [] { return false; });
    ASSERT_TRUE(Queue(1, 1, 101, "Level=RecordStop;Filename=\\\\server\\share\\missing\\rec.mpg;"));
    ASSERT_TRUE(TickFor(20000, [&] { return e->m_eQueueStatus == QST_ERROR || e->m_eQueueStatus == QST_RECORDED_DONE; }));
    EXPECT_EQ(e->m_eQueueStatus, QST_ERROR);
    EXPECT_TRUE(IsFinishedAvi(ReadAll(m_strCache + "/rec.mpg"))) << "the only copy of the recording stays";
    // One final R0, its worker's, saying where the recording stays.
    const std::vector<std::string> lines = TakeSent();
    EXPECT_EQ(Count(lines, "R0 "), 1) << ::testing::PrintToString(lines);
    // The one R0 must name both the destination that failed and the cache path where the recording
    // is kept.
    EXPECT_EQ(Count(lines, "R0 1 1 101 Error. Can't open dest filename \\\\server\\share\\missing\\rec.mpg. "
                           "The recording stays in the local cache as " + m_strCache + "/rec.mpg."),
              1)
        << ::testing::PrintToString(lines);
    EXPECT_EQ(Count(lines, "Successfully completed recording."), 0);
}

TEST_F(RecordPass, StopAllOperationsFinishesTheRecordingAndLeavesItToBeCopiedOut)
{
    CQueue* e = QueueRecording("Filename=\\\\server\\share\\rec.mpg;");
    ASSERT_TRUE(e);
    TickFor(800, [] { return false; });
    ASSERT_EQ(e->m_eQueueStatus, QST_RECORDING);
    // The sweep for channel 1 ends the recording at once, emptying the record slot and leaving
    // QST_RECORD_STOPPED; the copy-out still follows on later ticks.
    m_app->StopAllOperations(1);
    EXPECT_EQ(m_app->m_pRecordQueueEntry, nullptr);
    EXPECT_EQ(e->m_eQueueStatus, QST_RECORD_STOPPED);
    EXPECT_EQ(e->m_eQueueLevelDesired, QL_RECORD_STOP);
    ASSERT_TRUE(TickFor(20000, [&] { return e->m_eQueueStatus == QST_RECORDED_DONE; })) << e->m_eQueueStatus;
    EXPECT_TRUE(IsFinishedAvi(ReadAll(m_strShare + "/rec.mpg")));
    const std::vector<std::string> lines = TakeSent();
    EXPECT_EQ(Count(lines, "Successfully stopped the current Record."), 1);
    // The sweep's own abort text never appears for the recording entry.
    EXPECT_EQ(Count(lines, "Stopped because of StopAllOperations 7."), 0);
}

TEST_F(RecordPass, RecordStopRequestAloneNeverStartsARecording)
{
    // A RecordStop that names no recording becomes an ordinary entry, and even with a recording
    // engine attached the record pass leaves it in QST_IN_QUEUE.
    ASSERT_TRUE(Queue(1, 2, 102, "Level=RecordStop;Filename=\\\\server\\share\\other.mpg;"));
    CQueue* e = Entry(0);
    e->AttachGraph(std::make_unique<RecordingEngine>(), GRAPH_DECKLINK);
    TickFor(300, [] { return false; });
    EXPECT_EQ(e->m_eQueueStatus, QST_IN_QUEUE);
    EXPECT_EQ(m_app->m_pRecordQueueEntry, nullptr);
    // Passes with either no engine or an engine whose HasGraph is false.
    EXPECT_FALSE(e->ExistingGraph() && static_cast<CDirectXGraph*>(e->ExistingGraph())->HasGraph());
}

TEST_F(RecordPass, FullDiskWhileRecordingEndsInOneErrorAndNoPartialFile)
{
    // Mounts a 2 MB tmpfs over the cache folder so the recording runs out of space; where mounting
    // is refused the test is skipped.
    testsupport::SmallMount mount(m_strCache, "size=2m");
    if (!mount.Mounted())
        GTEST_SKIP() << "mounting a small tmpfs is not allowed here";
    CQueue* e = QueueRecording("Filename=\\\\server\\share\\rec.mpg;");
    // Within 10 s the full disk must turn the entry to QST_ERROR and free the record slot.
    ASSERT_TRUE(TickFor(10000, [&] { return e->m_eQueueStatus == QST_ERROR; }));
    EXPECT_EQ(m_app->m_pRecordQueueEntry, nullptr);
    const std::vector<std::string> lines = TakeSent();
    EXPECT_EQ(Count(lines, "R0 1 1 101 Error. Recording failed: "), 1);
    DIR* d = opendir(m_strCache.c_str());
    ASSERT_TRUE(d);
    int files = 0;
    // Counts every directory entry except . and ..; each bool adds 0 or 1.
    while (dirent* ent = readdir(d))
        files += std::string(ent->d_name) != "." && std::string(ent->d_name) != "..";
    closedir(d);
    EXPECT_EQ(files, 0) << "the partial recording is removed";
}
} // namespace
