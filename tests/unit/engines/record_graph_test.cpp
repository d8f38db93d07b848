// The capture recipe of the media-graph engine on the virtual inputs: what an
// "Uncompressed" recording holds is bit for bit what the sources make, an MJPEG
// recording's pictures are the sources' pictures in order, the AVI file is
// finished (header frame count, index) once the recording stops, the file
// names, the stop by stop time and by a RecordStop request, every failure
// text of the recipe with nothing left behind, and a full disk while recording.
#include "queue/queue_entry.h"
#include "engines/media_graph/directx_graph.h"
#include "engines/media_graph/directx_host.h"
#include "platform/media/capture_source.h"
#include "platform/media/failure_hooks.h"
#include "platform/media/graph_teardown.h"
#include "platform/media/output_manager.h"
#include "support/media_clips.h"
#include "support/small_mount.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

using namespace media;
using Clock = std::chrono::steady_clock;

namespace
{
// Two bytes per pixel: 720 × 576 × 2 = 829440 bytes per frame.
constexpr size_t kFrameBytes = 720 * 576 * 2; // UYVY
// 48 kHz with two bytes per sample and two channels is 192000 bytes a second. A 1920-sample
// reference buffer is 1920 × 4 = 7680 bytes, or 40 ms.
constexpr size_t kAudioBytesPerSecond = 48000 * 2 * 2;

// The host the engine asks for devices, capture settings and time. The input lists and indexes,
// capture type, cache path and clock are public fields that a test sets before the engine reads
// them. Both time calls return the same settable value, so a test can move the clock by hand.
class RecordHost : public IDirectXHost
{
public:
    std::vector<std::string> videoIn, audioIn;
    int32_t nVideoIn = 0, nAudioIn = 0;
    int nCaptureType = 0;
    std::string strCache;
    int64_t n64MsSinceMidnight = 0;
    // Points at the fixture's record-slot pointer. The cleanup sets that pointer to null, which is
    // how tests see that the engine ended the recording.
    CQueue** ppRecordSlot = nullptr;
    // Counts every CleanupRecordSlot call, including calls made when the slot is already empty.
    int nCleanups = 0;

    int GraphKind() override { return 1; }
    const std::vector<std::string>& VideoOutputDevices() override { return NoDevices(); }
    int32_t PlayVideoDeviceIndex() override { return 0; }
    const std::vector<std::string>& AudioOutputDevices() override { return NoDevices(); }
    int32_t PlayAudioDeviceIndex() override { return 0; }
    Rect VideoWindowRect() override { return {0, 0, 180, 144}; }
    void* MainWindow() override { return nullptr; }
    int64_t TickTimeOfDayMs() override { return n64MsSinceMidnight; }
    void StopCurrentPlay(bool) override {}
    const std::vector<std::string>& VideoInputDevices() override { return videoIn; }
    int32_t RecordVideoDeviceIndex() override { return nVideoIn; }
    const std::vector<std::string>& AudioInputDevices() override { return audioIn; }
    int32_t RecordAudioDeviceIndex() override { return nAudioIn; }
    int CaptureFileType() override { return nCaptureType; }
    std::string LocalFileCachePath() override { return strCache; }
    int64_t MsSinceMidnight() override { return n64MsSinceMidnight; }
    // Like the application: the engine's clean-up of the record slot's entry.
    void CleanupRecordSlot(const std::string& reason) override
    {
        ++nCleanups;
        // With no slot, or a slot already emptied, the call only counts, so a repeated cleanup
        // does nothing more.
        if (!ppRecordSlot || !*ppRecordSlot)
            return;
        // Receives the cleanup's error text, which is then dropped. The slot is set to null
        // whatever the cleanup returns.
        std::string err;
        (*ppRecordSlot)->ExistingGraph()->CleanupRecord(ppRecordSlot, reason, &err);
        *ppRecordSlot = nullptr;
    }
};

// Reads a whole file in binary mode; a file that cannot be opened gives an empty string.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The first line a command prints.
std::string CommandOutput(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r"))
    {
        char buf[256];
        // Reads to the end of the output in 256-byte pieces, so a longer line is joined back
        // together and a failed popen gives an empty string.
        while (fgets(buf, sizeof buf, p))
            out += buf;
        pclose(p);
    }
    // Strips trailing CR and LF so that output such as "75,75" compares equal to a plain string.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// Mean absolute difference of the luma bytes of two UYVY frames.
double LumaDistance(const std::string& a, size_t ia, const std::string& b, size_t ib)
{
    // Frame i starts at i × kFrameBytes. In UYVY the luma bytes sit at the odd offsets, which the
    // loop visits starting at 1 in steps of 2.
    const unsigned char* pa = reinterpret_cast<const unsigned char*>(a.data()) + ia * kFrameBytes;
    const unsigned char* pb = reinterpret_cast<const unsigned char*>(b.data()) + ib * kFrameBytes;
    double sum = 0;
    for (size_t i = 1; i < kFrameBytes; i += 2)
        sum += std::abs(int(pa[i]) - int(pb[i]));
    // Divides by the 414720 luma bytes of a frame, giving a mean difference on the 0 to 255 scale.
    return sum / (kFrameBytes / 2);
}

class RecordGraphTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The virtual devices are switched on before enumeration, so the last video input and the
        // last audio input are the virtual ones asserted below.
        EnableVirtualOutputs(m_Dir.Path());
        // Taken before the test runs; TearDown checks that the live count returns to this value.
        m_nLive = LiveObjectCount();
        EnumDeviceFriendlyNames(DeviceCategory::VideoInput, m_Host.videoIn);
        EnumDeviceFriendlyNames(DeviceCategory::AudioInput, m_Host.audioIn);
        ASSERT_FALSE(m_Host.videoIn.empty());
        ASSERT_EQ(m_Host.videoIn.back(), "Virtual DeckLink Input 1");
        ASSERT_EQ(m_Host.audioIn.back(), "Virtual Audio Input");
        // Selects the last entry of each list, which is the virtual input asserted above.
        m_Host.nVideoIn = static_cast<int32_t>(m_Host.videoIn.size()) - 1;
        m_Host.nAudioIn = static_cast<int32_t>(m_Host.audioIn.size()) - 1;
        m_strCache = m_Dir / "cache";
        mkdir(m_strCache.c_str(), 0755);
        // The host reports the cache path with a trailing slash, while the tests join names to
        // m_strCache with their own slash.
        m_Host.strCache = m_strCache + "/";
        m_Host.ppRecordSlot = &m_pRecordSlot;
        SetDirectXHost(&m_Host);
        m_Entry.m_strFilename = "news.mpg";
        m_Entry.m_eQueueLevelDesired = QL_RECORD;
    }
    void TearDown() override
    {
        ClearFailingSteps();
        // Detaching the graph before FinishTeardowns lets the wait cover this test's graph, and
        // the live-object check then sees whether the graph left anything behind.
        m_Entry.AttachGraph(nullptr, -1);
        SetDirectXHost(nullptr);
        // Graphs are taken down on the teardown thread.
        ASSERT_TRUE(FinishTeardowns(10000));
        EXPECT_EQ(LiveObjectCount(), m_nLive) << "media objects left alive";
    }
    CDirectXGraph* Engine()
    {
        // Creates the graph on first use and attaches it to the entry. Later calls return the same
        // graph until it is detached.
        if (!m_Entry.ExistingGraph())
            m_Entry.AttachGraph(std::unique_ptr<CGraph>(CreateDirectXGraph()), 1);
        return static_cast<CDirectXGraph*>(m_Entry.ExistingGraph());
    }
    // Starts a recording, keeps calling the engine every 50 ms for `ms`,
    // then asks it to stop as a RecordStop request does.
    void RecordFor(int ms)
    {
        std::string err;
        m_pRecordSlot = &m_Entry;
        ASSERT_TRUE(Engine()->RecordEntry(&m_Entry, &err)) << err;
        ASSERT_EQ(m_Entry.m_eQueueStatus, QST_RECORDING);
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end)
        {
            ASSERT_TRUE(Engine()->RecordEntry(&m_Entry, &err)) << err;
            ASSERT_EQ(m_Entry.m_eQueueStatus, QST_RECORDING);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Changing the desired level and calling RecordEntry once more is the stop. The stop must
        // end with the slot empty and no graph left.
        m_Entry.m_eQueueLevelDesired = QL_RECORD_STOP;
        ASSERT_TRUE(Engine()->RecordEntry(&m_Entry, &err)) << err;
        EXPECT_EQ(m_Entry.m_eQueueStatus, QST_RECORD_STOPPED);
        EXPECT_EQ(m_pRecordSlot, nullptr);
        EXPECT_FALSE(Engine()->HasGraph());
    }
    // The recorded stream, demultiplexed and (for MJPEG) decoded to UYVY.
    std::string Demux(const std::string& avi, const char* stream, const char* decode = "")
    {
        // Each stream gets its own raw file, removed first so that a failed demux cannot leave an
        // older file to be read.
        const std::string out = m_Dir / (std::string(stream) + ".raw");
        std::remove(out.c_str());
        // The avidemux pad name (video_0 or audio_0) picks the stream. `decode` is spliced in
        // before the file sink and is empty for uncompressed video.
        EXPECT_TRUE(testsupport::GstLaunch("filesrc location=\"" + avi + "\" ! avidemux name=d d." + stream + " ! " +
                                           decode + "filesink location=\"" + out + "\""));
        return ReadAll(out);
    }
    // The same sources rendered without a live clock.
    std::string ReferenceVideo(size_t frames)
    {
        const std::string out = m_Dir / "ref_video.raw";
        // num-buffers stops the pipeline after `frames` pictures, so the reference has exactly the
        // recording's length.
        EXPECT_TRUE(testsupport::GstLaunch("videotestsrc pattern=ball num-buffers=" + std::to_string(frames) + " ! " +
                                           CaptureSourceFilter::VirtualVideoCaps() + " ! filesink location=\"" +
                                           out + "\""));
        return ReadAll(out);
    }
    std::string ReferenceAudio(size_t buffers)
    {
        const std::string out = m_Dir / "ref_audio.raw";
        // Uses the same 1920 samples per buffer as the 7680-byte step the callers use to work out
        // how many buffers to render.
        EXPECT_TRUE(testsupport::GstLaunch("audiotestsrc freq=1000 volume=0.5 samplesperbuffer=1920 num-buffers=" +
                                           std::to_string(buffers) + " ! " + CaptureSourceFilter::VirtualAudioCaps() +
                                           " ! filesink location=\"" + out + "\""));
        return ReadAll(out);
    }
    std::vector<std::string> CacheFiles()
    {
        // Lists the cache directory without "." and ".."; a missing directory gives an empty list.
        std::vector<std::string> names;
        if (DIR* d = opendir(m_strCache.c_str()))
        {
            while (dirent* e = readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                    names.push_back(e->d_name);
            closedir(d);
        }
        return names;
    }

    testsupport::TempDir m_Dir;
    std::string m_strCache;
    RecordHost m_Host;
    CQueue m_Entry;
    // The host's CleanupRecordSlot looks here for the entry being recorded.
    CQueue* m_pRecordSlot = nullptr;
    int64_t m_nLive = 0;
};

TEST_F(RecordGraphTest, UncompressedRecordingIsBitExactAndTheAviIsFinished)
{
    m_Host.nCaptureType = 0;
    RecordFor(3000);
    const std::string avi = m_strCache + "/news.mpg";
    // During recording the data goes to ~recording.news.mpg.part, as the end-of-stream test shows.
    // After the stop, only news.mpg may remain.
    EXPECT_EQ(CacheFiles(), std::vector<std::string>{"news.mpg"}) << "the temporary name must be gone";

    const std::string video = Demux(avi, "video_0");
    // A whole number of frames shows that no frame was cut short.
    ASSERT_EQ(video.size() % kFrameBytes, 0u);
    const size_t frames = video.size() / kFrameBytes;
    // About 75 frames; a machine loaded far beyond its cores makes the live
    // source itself fall behind, so only a floor is checked here.
    EXPECT_GE(frames, 10u);
    EXPECT_LE(frames, 110u);
    // The reference is rendered for the recorded frame count, so the two sizes must match exactly.
    const std::string refVideo = ReferenceVideo(frames);
    ASSERT_EQ(refVideo.size(), video.size());
    for (size_t i = 0; i < frames; ++i)
        ASSERT_TRUE(std::equal(video.begin() + i * kFrameBytes, video.begin() + (i + 1) * kFrameBytes,
                               refVideo.begin() + i * kFrameBytes))
            << "frame " << i << " differs from the source";

    const std::string audio = Demux(avi, "audio_0");
    EXPECT_GE(audio.size(), kAudioBytesPerSecond / 2);
    // Renders enough buffers to cover the recorded audio, plus one for a partial last buffer. One
    // second recorded is 192000 / 7680 = 25 buffers, so 26 are rendered.
    const std::string refAudio = ReferenceAudio(audio.size() / (1920 * 4) + 1);
    ASSERT_GE(refAudio.size(), audio.size());
    // The recorded sound must be a prefix of the reference, byte for byte.
    EXPECT_TRUE(std::equal(audio.begin(), audio.end(), refAudio.begin())) << "the sound differs from the source";

    // The header's frame count matches the frames that decode, and the index is there.
    EXPECT_EQ(CommandOutput("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                            "stream=nb_frames,nb_read_frames -of csv=p=0 \"" + avi + "\""),
              std::to_string(frames) + "," + std::to_string(frames));
    // The AVI index chunk's tag must appear somewhere in the file.
    EXPECT_NE(ReadAll(avi).find("idx1"), std::string::npos);
}

TEST_F(RecordGraphTest, MjpegRecordingHoldsTheSourcePicturesInOrder)
{
    m_Host.nCaptureType = 1;
    // A name without an extension gets .mpg appended, and the final name is written back to the
    // entry.
    m_Entry.m_strFilename = "news";
    RecordFor(3000);
    EXPECT_EQ(m_Entry.m_strFilename, "news.mpg");
    const std::string avi = m_strCache + "/news.mpg";
    ASSERT_EQ(CacheFiles(), std::vector<std::string>{"news.mpg"});
    // Decodes the MJPEG pictures back to UYVY so they can be compared with the reference frames.
    const std::string video = Demux(avi, "video_0", "jpegdec ! videoconvert ! video/x-raw,format=UYVY ! ");
    ASSERT_EQ(video.size() % kFrameBytes, 0u);
    const size_t frames = video.size() / kFrameBytes;
    ASSERT_GE(frames, 10u);
    // One extra reference frame allows the last recorded frame to be compared with its successor
    // as well.
    const std::string ref = ReferenceVideo(frames + 1);
    for (size_t i = 0; i < frames; ++i)
    {
        // JPEG is lossy, so frames are matched by a mean luma distance below 3 rather than byte by
        // byte. Each frame must also be nearer its own reference than either neighbour, which pins
        // each picture to its index.
        const double same = LumaDistance(video, i, ref, i);
        EXPECT_LT(same, 3.0) << "frame " << i;
        if (i > 0)
        {
            EXPECT_LT(same, LumaDistance(video, i, ref, i - 1)) << "frame " << i << " is nearer its predecessor";
        }
        EXPECT_LT(same, LumaDistance(video, i, ref, i + 1)) << "frame " << i << " is nearer its successor";
    }
    EXPECT_EQ(CommandOutput("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name -of csv=p=0 \"" +
                            avi + "\""),
              "mjpeg");
}

TEST_F(RecordGraphTest, OutputNamesFollowTheEntryAndOnlyTheCacheIsWritten)
{
    // The client's destination is never touched before the copy-out.
    const std::string dest = m_Dir / "dest";
    mkdir(dest.c_str(), 0755);
    // A file already sits at the name the recording will get, so the test can show that the
    // destination is left untouched.
    testsupport::WriteFile(dest + "/clip.MPG.mpg", "an older file at the destination");
    m_Entry.m_strPath = dest + "/";
    struct Case
    {
        int type;
        const char* name;
        const char* written;
    } cases[] = {{0, "clip.mpg", "clip.mpg"}, {0, "clip.MPG", "clip.MPG.mpg"}, {0, "clip.avi", "clip.avi.mpg"},
                 {1, "news", "news.mpg"},     {1, "clip.MPG", "clip.MPG.mpg"}};
    // A name ending in lower-case .mpg is kept. Any other name, including .MPG and .avi, gets .mpg
    // appended, for both capture types.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Host.nCaptureType = c.type;
        m_Entry.m_strFilename = c.name;
        // Status and desired level are reset on each round because the previous RecordFor left the
        // entry stopped.
        m_Entry.m_eQueueStatus = QST_IN_QUEUE;
        m_Entry.m_eQueueLevelDesired = QL_RECORD;
        RecordFor(200);
        EXPECT_EQ(m_Entry.m_strFilename, c.written);
        EXPECT_EQ(access((m_strCache + "/" + c.written).c_str(), F_OK), 0);
        // Each recorded file is removed, so the next case starts with an empty cache and the final
        // check finds none left.
        std::remove((m_strCache + "/" + c.written).c_str());
    }
    EXPECT_EQ(ReadAll(dest + "/clip.MPG.mpg"), "an older file at the destination");
    EXPECT_TRUE(CacheFiles().empty());
}

TEST_F(RecordGraphTest, StopTimeEndsTheRecordingWithinItsSixHourWindow)
{
    std::string err;
    // The stop time is 10 × 3600000 ms since midnight. The host clock starts 1000 ms earlier.
    m_Entry.m_n64StopTimeMS = 10 * 3600000;
    m_Host.n64MsSinceMidnight = 10 * 3600000 - 1000;
    m_pRecordSlot = &m_Entry;
    ASSERT_TRUE(Engine()->RecordEntry(&m_Entry, &err)) << err;
    // Lets the recording run long enough for m_n64RecordedMS to pass 200 by the stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(Engine()->RecordEntry(&m_Entry, &err)) << err;
    EXPECT_EQ(m_Entry.m_eQueueStatus, QST_RECORDING) << "a second before the stop time";
    // Moving the host clock onto the stop time is what ends the recording on the next call; no
    // real second passes.
    m_Host.n64MsSinceMidnight = 10 * 3600000;
    ASSERT_TRUE(Engine()->RecordEntry(&m_Entry, &err)) << err;
    EXPECT_EQ(m_Entry.m_eQueueStatus, QST_RECORD_STOPPED);
    EXPECT_EQ(m_pRecordSlot, nullptr);
    EXPECT_GT(m_Entry.m_n64RecordedMS, 200);
    EXPECT_EQ(access((m_strCache + "/news.mpg").c_str(), F_OK), 0);
    // A stopped entry met again only empties the record slot.
    m_pRecordSlot = &m_Entry;
    EXPECT_TRUE(Engine()->RecordEntry(&m_Entry, &err));
    EXPECT_EQ(m_pRecordSlot, nullptr);
}

TEST_F(RecordGraphTest, EveryFailedStepGivesItsTextAndLeavesNothingBehind)
{
    struct Case
    {
        int type;
        const char* step;
        const char* text;
    } cases[] = {
        {0, "CreateFilterGraph", "Can't create DirectX Graph Builder."},
        {0, "CreateVideoRenderer", "Can't create Video Mixing Renderer for DirectX Graph."},
        {0, "AddFilter@1", "Can't connect Video Mixing Renderer to DirectX Graph."},
        {0, "QueryFilterConfig", "Can't create Video Mixing Renderer Filter Config for DirectX Graph."},
        {0, "SetRenderingMode", "Can't set windowless mode in Filter Config for DirectX Graph."},
        {0, "QueryWindowlessControl", "Can't get Windowless Control for DirectX Graph."},
        {0, "AddFilterByDevName@1", "Can't add Decklink video Capture to DirectX Graph."},
        {0, "AddFilterByDevName@2", "Can't add Decklink audio Capture to DirectX Graph."},
        {0, "CreateSmartTee", "Can't create Smart Tee for DirectX Graph."},
        {0, "AddFilter@4", "Can't connect Smart Tee to DirectX Graph."},
        {0, "Connect@1", "Can't Connect the DeckLink Video Renderer to the Infinite Pin Tee in DirectX Graph."},
        {0, "Connect@2", "Can't Connect the m_pSmartT to the DeckLink Video Renderer in DirectX Graph."},
        {0, "CreateAviMux", "Can't create AVI Mux for DirectX Graph."},
        {0, "AddFilter@5", "Can't connect AVI Mux to DirectX Graph."},
        {0, "CreateFileWriter", "Can't create File writer for DirectX Graph."},
        {0, "AddFilter@6", "Can't connect File writer to DirectX Graph."},
        {0, "QueryFileSinkFilter", "Can't get IFileSinkFilter from DirectX Graph."},
        {0, "QueryMediaControl", "Can't get m_pControl from DirectX Graph."},
        {0, "QueryMediaEvent", "Can't get IMediaEvent from DirectX Graph."},
        {0, "SetFileName", "Can't set filename in DirectX Graph."},
        {0, "Connect@3", "Can't Connect the m_pSmartT capture pin to the AVI mux in DirectX Graph."},
        {0, "Connect@4", "Can't Connect the m_pAVIMux capture pin to m_pFileWriter in DirectX Graph."},
        {0, "Connect@5", "Can't Connect the Decklink audio capture pin to the AVI mux in DirectX Graph."},
        {0, "Run", "Error. Can't run record DirectX Graph"},
        {1, "CreateMjpegCompressor", "Can't connect MPeg Encoder to DirectX Graph."},
        {1, "AddFilter@7", "Can't connect MPeg Encoder to DirectX Graph."},
        {1, "QueryVideoCompression", "Can't get m_pAMVideoCompression from m_pMPegEncoder in DirectX Graph."},
        {1, "GetCompressionInfo", "Can't get Info from m_pAMVideoCompression in DirectX Graph."},
        {1, "SetQuality", "Can't set Quality in m_pAMVideoCompression in DirectX Graph."},
        {1, "Connect@3", "Can't Connect the m_pSmartT capture pin to the MJPEG Encoder in DirectX Graph."},
        {1, "Connect@4", "Can't Connect the m_pSmartT capture pin to the MJPEG Encoder in DirectX Graph."},
        {1, "Connect@5", "Can't Connect the AVI mux to the m_pFileWriter in DirectX Graph."},
        {1, "Connect@6", "Can't Connect the AVI mux to the m_pFileWriter in DirectX Graph."},
    };
    // Each case makes one recipe step fail and expects RecordEntry to return false with that
    // step's text. Capture type 1 cases cover the MJPEG branch.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.step);
        m_Host.nCaptureType = c.type;
        m_Entry.m_strFilename = "news.mpg";
        m_Entry.m_eQueueStatus = QST_IN_QUEUE;
        ClearFailingSteps();
        SetFailingStep(c.step);
        std::string err;
        EXPECT_FALSE(Engine()->RecordEntry(&m_Entry, &err));
        EXPECT_EQ(err, c.text);
        // The injected failure is cleared before the cleanup, so only the recipe step fails and
        // the cleanup runs normally.
        ClearFailingSteps();
        CQueue* slot = &m_Entry;
        Engine()->CleanupRecord(&slot, "recording", &err);
        EXPECT_EQ(slot, nullptr);
        EXPECT_FALSE(Engine()->HasGraph());
        // No partial file or working file may be left in the cache after a failed start.
        EXPECT_TRUE(CacheFiles().empty());
    }
    // The recipe made nothing when there is no input device at all.
    m_Host.videoIn.clear();
    m_Entry.m_eQueueStatus = QST_IN_QUEUE;
    std::string err;
    EXPECT_FALSE(Engine()->RecordEntry(&m_Entry, &err));
    EXPECT_EQ(err, "Trying to record a file on a DeckLink device without a DeckLink device to record it on. Aborting.");
    EXPECT_FALSE(Engine()->HasGraph());
}

TEST_F(RecordGraphTest, UnknownCaptureTypeBuildsEverythingButTheCapturePath)
{
    m_Host.nCaptureType = 7;
    std::string err;
    // Builds the graph directly with the full cache path. Capture type 7 is neither 0 nor 1, and
    // the build still succeeds and keeps the file name.
    EXPECT_TRUE(Engine()->BuildRecordGraph(&m_Entry, m_Host.strCache + "news.mpg", &err)) << err;
    EXPECT_EQ(m_Entry.m_strFilename, "news.mpg");
    CQueue* slot = &m_Entry;
    EXPECT_TRUE(Engine()->CleanupRecord(&slot, "recording", &err));
    // Nothing was recorded, and the cleanup leaves no file in the cache.
    EXPECT_TRUE(CacheFiles().empty());
}

TEST_F(RecordGraphTest, FailedEndOfStreamFailsTheStopButKeepsWhatWasRecorded)
{
    std::string err;
    m_pRecordSlot = &m_Entry;
    ASSERT_TRUE(Engine()->RecordEntry(&m_Entry, &err)) << err;
    // Until the recording has written something.
    const std::string part = m_strCache + "/~recording.news.mpg.part";
    // The working file is polled every 50 ms, for up to 20 s, until it has a non-zero size.
    struct stat st{};
    const auto end = Clock::now() + std::chrono::seconds(20);
    while ((stat(part.c_str(), &st) != 0 || st.st_size == 0) && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_GT(st.st_size, 0);
    // Failing EndStreams makes the stop itself return false with its own text.
    SetFailingStep("EndStreams");
    m_Entry.m_eQueueLevelDesired = QL_RECORD_STOP;
    EXPECT_FALSE(Engine()->RecordEntry(&m_Entry, &err));
    EXPECT_EQ(err, "Error. Can't stop record DirectX Graph");
    CQueue* slot = &m_Entry;
    Engine()->CleanupRecord(&slot, "recording", &err);
    // The working file is still renamed to news.mpg and starts with a RIFF header.
    EXPECT_EQ(CacheFiles(), std::vector<std::string>{"news.mpg"});
    EXPECT_EQ(ReadAll(m_strCache + "/news.mpg").compare(0, 4, "RIFF"), 0) << "what was written stays";
}

TEST_F(RecordGraphTest, FullDiskWhileRecordingFailsAndRemovesThePartialFile)
{
    // A 2 MB tmpfs is mounted over the cache. At 829440 bytes per frame, it fills up within about
    // two and a half frames.
    testsupport::SmallMount mount(m_strCache, "size=2m");
    if (!mount.Mounted())
        GTEST_SKIP() << "mounting a small tmpfs is not allowed here";
    std::string err;
    m_pRecordSlot = &m_Entry;
    ASSERT_TRUE(Engine()->RecordEntry(&m_Entry, &err)) << err;
    bool failed = false;
    const auto end = Clock::now() + std::chrono::seconds(10);
    // Any RecordEntry call can report the write failure; the loop ends at the first false or after
    // 10 s.
    while (!failed && Clock::now() < end)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        failed = !Engine()->RecordEntry(&m_Entry, &err);
    }
    ASSERT_TRUE(failed) << "2 MB hold less than a second of uncompressed video";
    // The error text must start with the fixed prefix; the text after it varies.
    EXPECT_EQ(err.rfind("Error. Recording failed: ", 0), 0u) << err;
    CQueue* slot = &m_Entry;
    Engine()->CleanupRecord(&slot, "recording", &err);
    // After the cleanup the partial file is gone as well.
    EXPECT_TRUE(CacheFiles().empty());
}
} // namespace

namespace
{
TEST_F(RecordGraphTest, InputWithoutSignalNeitherHoldsTheStartNorTheStop)
{
    // Injects the CaptureNoSignal step, the input without signal named in the test title.
    SetFailingStep("CaptureNoSignal");
    std::string err;
    m_pRecordSlot = &m_Entry;
    const auto t0 = Clock::now();
    ASSERT_TRUE(Engine()->RecordEntry(&m_Entry, &err)) << err;
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(2)) << "nothing may wait for a first frame";
    EXPECT_EQ(m_Entry.m_eQueueStatus, QST_RECORDING);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(Engine()->RecordEntry(&m_Entry, &err)) << err;
    EXPECT_EQ(m_Entry.m_eQueueStatus, QST_RECORDING);
    m_Entry.m_eQueueLevelDesired = QL_RECORD_STOP;
    const auto t1 = Clock::now();
    // The stop's return value is not checked, only that the stop finishes within 5 s.
    Engine()->RecordEntry(&m_Entry, &err);
    EXPECT_LT(Clock::now() - t1, std::chrono::seconds(5)) << "the stop is bounded";
    CQueue* slot = &m_Entry;
    // The cleanup still takes the graph down when the stop happened without a signal.
    Engine()->CleanupRecord(&slot, "recording", &err);
    EXPECT_FALSE(Engine()->HasGraph());
}
} // namespace
