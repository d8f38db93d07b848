// The media-graph engine on real clips: buffering step by step, play to the
// end in real time, pause, seek, play-to and stop time, the last frame held in
// the video window, the output-card graph on a virtual device, every failure
// text of both recipes, and no media objects left after clean-up.
#include "directx_engine_fixture.h"
#include "support/media_clips.h"

using namespace media;

namespace
{
using enginetest::Clock;

// One temporary folder serves the whole suite: two 50-frame 320x240 MJPEG clips (red, and a ball)
// plus a non-media file; the virtual outputs keep their frame records in the same folder.
class DirectXGraphTest : public enginetest::DirectXEngineTest
{
protected:
    static void SetUpTestSuite()
    {
        s_pDir = new testsupport::TempDir;
        ASSERT_TRUE(testsupport::MakeMjpegAvi(*s_pDir / "red.avi", 50, 320, 240, "red", true));
        ASSERT_TRUE(testsupport::MakeMjpegAvi(*s_pDir / "video.avi", 50, 320, 240, "ball", false));
        // Four thousand 'x' bytes carry an .avi name but are no clip;
        // BadMediaFailsTheBuildOfEitherRecipe relies on this.
        testsupport::WriteFile(*s_pDir / "text.avi", std::string(4000, 'x'));
        EnableVirtualOutputs(s_pDir->Path());
    }
    static void TearDownTestSuite()
    {
        delete s_pDir;
        s_pDir = nullptr;
    }
    std::string ClipDir() const override { return s_pDir->Path(); }
    // Pixels are packed 0xRRGGBB: red above 200, green and blue below 60; for example 0xFF1010
    // passes and 0x808080 fails.
    static bool IsRed(uint32_t rgb) { return (rgb >> 16) > 200 && ((rgb >> 8) & 0xFF) < 60 && (rgb & 0xFF) < 60; }

    static testsupport::TempDir* s_pDir;
};
testsupport::TempDir* DirectXGraphTest::s_pDir = nullptr;

TEST_F(DirectXGraphTest, GenericClipBuffersPlaysInRealTimeAndHoldsItsLastFrame)
{
    std::string err;
    ASSERT_TRUE(BufferClip("red.avi", &err)) << err;
    // Times are in 100 ns units: 20000000 is 2 s, the 50 frames at 25 per second.
    EXPECT_EQ(m_Entry.m_n64LengthIn100NanoSeconds, 20000000);
    CVideoWindow* window = Engine()->PlayVideoWindow();
    ASSERT_TRUE(window);
    // The window exists once buffered but is shown only by Play.
    EXPECT_FALSE(window->IsWindowVisible());
    EXPECT_EQ(window->Title(), "Video Window");
    EXPECT_EQ(window->m_pOwnerEngine, Engine());

    ASSERT_TRUE(Engine()->Play(&m_Entry, &err)) << err;
    EXPECT_EQ(m_Entry.m_eQueueStatus, QST_PLAYING);
    EXPECT_TRUE(window->IsWindowVisible());
    const int64_t ms = PlayToEnd(&err);
    EXPECT_EQ(m_Entry.m_eQueueStatus, QST_PLAYED) << err;
    // Real-time play of a 2 s clip: at least 1.7 s and under 6 s, which leaves room for polling at
    // 50 ms and a slow machine.
    EXPECT_GT(ms, 1700);
    EXPECT_LT(ms, 6000);
    // 18000000 is 1.8 s, near the end of the 2 s clip.
    EXPECT_GE(m_Entry.m_n64CurrentTimeIn100NanoSeconds, 18000000);

    // Held: the window still shows the clip's last frame.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Painting after the end must repaint the held last frame, not black.
    window->OnPaint();
    EXPECT_TRUE(IsRed(window->Surface()->PixelAt(80, 60))) << std::hex << window->Surface()->PixelAt(80, 60);

    CQueue* slot = &m_Entry;
    // Clean-up empties the slot and takes the window and the graph with it.
    Engine()->CleanupPlay(&slot, "cleaning up last frame of");
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(Engine()->PlayVideoWindow(), nullptr);
    EXPECT_FALSE(Engine()->HasGraph());
}

TEST_F(DirectXGraphTest, PauseHoldsThePositionAndSeeksWorkPausedAndPlaying)
{
    std::string err;
    ASSERT_TRUE(BufferClip("red.avi", &err)) << err;
    ASSERT_TRUE(Engine()->Play(&m_Entry, &err));
    CQueue* slot = &m_Entry;
    ASSERT_TRUE(Engine()->Pause(&slot, true, &err)) << err;
    EXPECT_EQ(m_Entry.m_eQueueStatus, QST_PAUSED);
    ASSERT_TRUE(Engine()->Play(&m_Entry, &err)); // paused: nothing happens
    // 10000000 is 1 s; the seek sets the entry's current time at once.
    ASSERT_TRUE(Engine()->Seek(&slot, 10000000, &err)) << err;
    EXPECT_EQ(m_Entry.m_n64CurrentTimeIn100NanoSeconds, 10000000);
    // Waiting 400 ms while paused and seeking to the same spot shows the position never moved.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ASSERT_TRUE(Engine()->Seek(&slot, 10000000, &err));
    EXPECT_EQ(m_Entry.m_n64CurrentTimeIn100NanoSeconds, 10000000); // did not move while paused

    // 3 s is past the 2 s clip.
    EXPECT_FALSE(Engine()->Seek(&slot, 30000000, &err)); // past the end
    EXPECT_EQ(err, "Error. Can't go to that position.");

    ASSERT_TRUE(Engine()->Pause(&slot, false, &err)) << err;
    EXPECT_EQ(m_Entry.m_eQueueStatus, QST_PLAYING);
    ASSERT_TRUE(Engine()->Seek(&slot, 15000000, &err)) << err; // while playing
    const int64_t ms = PlayToEnd(&err);
    EXPECT_EQ(m_Entry.m_eQueueStatus, QST_PLAYED);
    // A seek to 1.5 s leaves only half a second to play.
    EXPECT_LT(ms, 2000); // only the last half second was left
    Engine()->CleanupPlay(&slot, "playing");
}

TEST_F(DirectXGraphTest, PlayToPointAndPassedStopTimeStopThroughTheApplication)
{
    std::string err;
    // The host's StopCurrentPlay stops and cleans up through this slot, so the test sees the
    // application's clean-up empty it.
    m_Host.ppPlaySlot = &m_pPlaySlot;
    // Play stops at 1000 ms, half-way into the clip.
    m_Entry.m_n64PlayToMS = 1000;
    ASSERT_TRUE(BufferClip("red.avi", &err)) << err;
    ASSERT_TRUE(Engine()->Play(&m_Entry, &err));
    const int64_t ms = PlayToEnd(&err);
    EXPECT_EQ(m_Host.nStops, 1);
    EXPECT_EQ(m_pPlaySlot, nullptr); // the application's clean-up emptied the slot
    EXPECT_EQ(m_Entry.m_eQueueStatus, QST_PLAYED);
    // Dividing by 10000 turns 100 ns units into ms.
    EXPECT_GE(m_Entry.m_n64CurrentTimeIn100NanoSeconds / 10000, 1001);
    EXPECT_GT(ms, 700);
    EXPECT_LT(ms, 4000);

    // A stop time already passed stops on the first poll.
    m_pPlaySlot = &m_Entry;
    m_Entry.m_n64PlayToMS = 0;
    m_Entry.m_n64StopTimeMS = 1000;
    // The host's time of day is 36000000 ms, 10 hours, so a stop time of 1000 ms is long past.
    m_Host.n64TimeOfDay = 36000000;
    ASSERT_TRUE(BufferClip("red.avi", &err)) << err;
    // The first Play starts the clip; the second is the first poll, which stops through the host,
    // making two stops in this test.
    ASSERT_TRUE(Engine()->Play(&m_Entry, &err));
    ASSERT_TRUE(Engine()->Play(&m_Entry, &err));
    EXPECT_EQ(m_Host.nStops, 2);
    EXPECT_EQ(m_pPlaySlot, nullptr);
}

TEST_F(DirectXGraphTest, PlayFromPastTheEndIsRetriedThenFailsWithItsText)
{
    std::string err;
    // 5000 ms lies past the 2 s clip, so positioning fails on every build.
    m_Entry.m_n64PlayFromMS = 5000;
    m_Entry.m_eQueueStatus = QST_BUFFER_INIT_RETRY;
    // Each attempt fails with the same text; the entry stays in retry until the kBuildAttempts-th
    // attempt, which turns it into QST_ERROR.
    for (int i = 1; i <= CDirectXGraph::kBuildAttempts; ++i)
    {
        err.clear();
        EXPECT_FALSE(BufferAttempt("red.avi", &err));
        EXPECT_EQ(err, "Error. Can't play from middle of the file");
        EXPECT_EQ(m_Entry.m_eQueueStatus, i < CDirectXGraph::kBuildAttempts ? QST_BUFFER_INIT_RETRY : QST_ERROR);
        EXPECT_FALSE(Engine()->HasGraph()); // nothing half-built is kept
    }
}

// Kind 1 builds the output-card graph onto the virtual card, whose frame record is checked after
// both clips.
TEST_F(DirectXGraphTest, DeckLinkClipsReachTheVirtualOutputBackToBack)
{
    m_Host.nKind = 1;
    auto device = FindVirtualOutput("Virtual DeckLink Output 1");
    ASSERT_TRUE(device);
    device->Clear();
    for (const char* clip : {"red.avi", "video.avi"})
    {
        SCOPED_TRACE(clip);
        std::string err;
        ASSERT_TRUE(BufferClip(clip, &err)) << err;
        // The card recipe has no windowless video control.
        EXPECT_EQ(Engine()->WindowlessControl(), nullptr);
        ASSERT_TRUE(Engine()->Play(&m_Entry, &err)) << err;
        PlayToEnd(&err);
        EXPECT_EQ(m_Entry.m_eQueueStatus, QST_PLAYED) << err;
        CQueue* slot = &m_Entry;
        Engine()->CleanupPlay(&slot, "playing");
    }
    std::vector<FrameRecord> frames = device->Frames();
    // 50 frames from each of the two clips.
    ASSERT_EQ(frames.size(), 100u);
    for (size_t i = 0; i < frames.size(); ++i)
    {
        // 400000 is 40 ms, one frame at 25; times restart at each clip, so frame 51 is at 400000
        // again.
        EXPECT_EQ(frames[i].time, static_cast<int64_t>(i % 50) * 400000);
        EXPECT_EQ(frames[i].width, 320);
    }
    // Equal times but different checksums tell the second clip's pictures from the first's.
    EXPECT_NE(frames[0].checksum, frames[50].checksum); // red, then the ball
}

// One injected failure: kind is the host's GraphKind choosing the recipe (0 the windowed renderer
// graph, 1 the card graph), step the name given to SetFailingStep, where "@N" fails only its N-th
// call, and text the error expected.
struct FailureCase
{
    int kind;
    const char* step;
    const char* text;
};

TEST_F(DirectXGraphTest, EveryRecipeStepFailsWithItsTextAndLeavesNothingBehind)
{
    const FailureCase cases[] = {
        {0, "CreateFilterGraph", "Can't create DirectX Graph Builder."},
        {0, "QueryMediaControl", "Can't create Media Control for DirectX Graph."},
        {0, "QueryMediaEvent", "Can't create Media Event for DirectX Graph."},
        {0, "CreateVideoRenderer", "Can't create Video Mixing Renderer for DirectX Graph."},
        {0, "AddFilter", "Can't connect Video Mixing Renderer to DirectX Graph."},
        {0, "QueryFilterConfig", "Can't create Video Mixing Renderer Filter Config for DirectX Graph."},
        {0, "QueryMediaSeeking", "Can't create Media Seeking for DirectX Graph."},
        {0, "SetRenderingMode", "Can't set Windowless mode in the Filter Config interface for DirectX Graph."},
        {0, "QueryWindowlessControl", "Can't get Windowless Control for DirectX Graph."},
        {0, "SetVideoClippingWindow", "Can't set Video Clipping for DirectX Graph."},
        {0, "GetNativeVideoSize", "Can't get Get Native Video Size for DirectX Graph."},
        {0, "RenderFile", "Can't Produce a simple video renderer graph for DirectX Graph."},
        {0, "GetDuration", "Error. Can't get duration of file"},
        {0, "SetPositions", "Error. Can't play from middle of the file"},
        {0, "Pause", "Error. Can't Pause DirectX Graph"},
        {1, "CreateFilterGraph", "Can't create DirectX Graph Builder."},
        {1, "QueryMediaFilter", "Can't get IMediaFilter from DirectX Graph."},
        {1, "CreateMediaDet", "Can't get IMediaDetector from DirectX Graph."},
        {1, "QueryMediaEventEx", "Can't get IMediaEvent from DirectX Graph."},
        {1, "SetNotifyWindow", "Can't Set Notify Window in DirectX Graph."},
        {1, "QueryMediaControl", "Can't get m_pControl from DirectX Graph."},
        {1, "QueryMediaEvent", "Can't get IMediaEvent from DirectX Graph."},
        {1, "QueryMediaSeeking", "Can't get IMediaSeeking from DirectX Graph."},
        {1, "CreateSampleGrabber", "Can't create Sample Grabber for DirectX Graph."},
        {1, "QuerySampleGrabber", "Can't get ISampleGrabber from DirectX Graph."},
        {1, "AddSourceFilter", "Can't add source filter to DirectX Graph."},
        {1, "QueryReferenceClock", "Can't get IReferenceClock from DirectX Graph."},
        {1, "GetStreamMediaType", "Can't get Stream Media Type from DirectX Graph."},
        {1, "SetGrabberMediaType", "Can't set Stream Media Type to Sample Grabber in DirectX Graph."},
        {1, "CreateTee", "Can't Add Infinite Pin Tee to DirectX Graph."},
        {1, "Connect@1", "Can't Connect the Sample Grabber to the Source in DirectX Graph."},
        {1, "Connect@2", "Can't Connect Infinite pin Tee to Sample Grabber in DirectX Graph."},
        {1, "Connect@3", "Can't Connect the DeckLink Video Renderer to the Infinite Pin Tee in DirectX Graph."},
        {1, "Connect@4", "Can't Connect the DeckLink Audio filter to the Splitter in DirectX Graph."},
        {1, "AddFilterByDevName", "Can't add Decklink video renderer to DirectX Graph."},
        {1, "Run", "Error. Can't Play DirectX Graph"},
    };
    for (const FailureCase& c : cases)
    {
        SCOPED_TRACE(c.step);
        m_Host.nKind = c.kind;
        SetFailingStep(c.step);
        std::string err;
        // Three outcomes: an "@N" step leaves the entry for retry, Run fails only at play time,
        // and every other step ends the build in QST_ERROR.
        if (std::string(c.step).find('@') != std::string::npos)
        {
            // Only the N-th call fails: one attempt, left to be retried.
            m_Entry.m_eQueueStatus = QST_BUFFER_INIT_RETRY;
            EXPECT_FALSE(BufferAttempt("red.avi", &err));
            EXPECT_EQ(m_Entry.m_eQueueStatus, QST_BUFFER_INIT_RETRY);
            EXPECT_FALSE(Engine()->HasGraph());
        }
        else if (std::string(c.step) == "Run")
        {
            // Run is reached only by Play, so buffering must succeed first.
            ASSERT_TRUE(BufferClip("red.avi", &err)) << err;
            EXPECT_FALSE(Engine()->Play(&m_Entry, &err));
        }
        else
        {
            // BufferClip gives up once a call fails and leaves the entry out of retry.
            const bool buffered = BufferClip("red.avi", &err);
            EXPECT_FALSE(buffered);
            EXPECT_EQ(m_Entry.m_eQueueStatus, QST_ERROR);
        }
        EXPECT_EQ(err, c.text);
        SetFailingStep(c.step, false);
        CQueue* slot = &m_Entry;
        // Clean-up, detaching the engine and waiting for the teardown thread come before counting,
        // so a leak is pinned to this case.
        Engine()->CleanupPlay(&slot, "buffering");
        m_Entry.AttachGraph(nullptr, -1);
        // Graphs are taken down on the teardown thread.
        ASSERT_TRUE(FinishTeardowns(10000));
        EXPECT_EQ(LiveObjectCount(), m_nLive);
    }
    // Device choices that cannot be met.
    m_Host.nKind = 1;
    std::string err;
    // Index 99 is beyond the video device list.
    m_Host.nVideo = 99;
    EXPECT_FALSE(BufferClip("red.avi", &err));
    EXPECT_EQ(err, "Can't add Decklink video renderer to DirectX Graph.");
    m_Host.nVideo = 0;
    // An audio index of -1 fails at the audio renderer instead.
    m_Host.nAudio = -1;
    EXPECT_FALSE(BufferClip("red.avi", &err));
    EXPECT_EQ(err, "Can't add Decklink audio renderer to DirectX Graph.");
    // With no video devices listed the card recipe aborts with its own text before adding any
    // renderer.
    m_Host.video.clear();
    EXPECT_FALSE(BufferClip("red.avi", &err));
    EXPECT_EQ(err, "Trying to play a file on a DeckLink device without a DeckLink device to play it on. Aborting.");
}

// The same non-media file fails the windowed recipe at RenderFile and the card recipe as early as
// adding the source filter.
TEST_F(DirectXGraphTest, BadMediaFailsTheBuildOfEitherRecipe)
{
    std::string err;
    EXPECT_FALSE(BufferClip("text.avi", &err));
    EXPECT_EQ(err, "Can't Produce a simple video renderer graph for DirectX Graph.");
    // Detaching lets Engine() create a fresh engine that takes up kind 1.
    m_Entry.AttachGraph(nullptr, -1);
    m_Host.nKind = 1;
    EXPECT_FALSE(BufferClip("text.avi", &err));
    EXPECT_EQ(err, "Can't add source filter to DirectX Graph.");
}

TEST_F(DirectXGraphTest, OperationsWithoutAGraph)
{
    std::string err = "untouched";
    CQueue* slot = &m_Entry;
    // Stopping with no graph counts as success and touches nothing.
    EXPECT_TRUE(Engine()->StopCurrentPlay(&slot, &err));
    Engine()->CleanupPlay(&slot, "playing");
    EXPECT_EQ(slot, &m_Entry); // no graph: the slot stays
    // Record fails without writing an error text.
    EXPECT_FALSE(Engine()->Record(&m_Entry, &err));
    EXPECT_EQ(err, "untouched");
    // The failing CleanupRecord still empties the slot; the second call then meets a null entry
    // and reports that instead.
    EXPECT_FALSE(Engine()->CleanupRecord(&slot, "stopping Record", &err));
    EXPECT_EQ(err, "Error. No DirectX Graph.");
    EXPECT_EQ(slot, nullptr);
    EXPECT_FALSE(Engine()->CleanupRecord(&slot, "stopping Record", &err));
    EXPECT_EQ(err, "Error. No queue entry.");
    EXPECT_FALSE(Engine()->Seek(&slot, 0, &err));
    EXPECT_EQ(err, "Error. Can't go to that position.");
    // Defaults without a graph: no buffering during play, 0.0 dB for any level and 100 for any dB
    // value.
    EXPECT_FALSE(Engine()->CanBufferNextDuringPlay());
    EXPECT_EQ(Engine()->GetLevelInDB(5), 0.0);
    EXPECT_EQ(Engine()->GetLevelFromDB(-3.0), 100);
}

TEST_F(DirectXGraphTest, VideoWindowPaintsBlackWithoutAnOwnerOrAfterTeardown)
{
    CVideoWindow background;
    ASSERT_TRUE(background.Create("CardovellineVideoClass", "Background Video Window", {0, 0, 64, 48}, nullptr));
    background.m_rcVideo = {0, 0, 64, 48};
    // A window with no owner engine paints black.
    background.OnPaint();
    EXPECT_EQ(background.Surface()->PixelAt(10, 10), 0u);

    std::string err;
    ASSERT_TRUE(BufferClip("red.avi", &err)) << err;
    CVideoWindow* window = Engine()->PlayVideoWindow();
    window->OnPaint();
    EXPECT_TRUE(IsRed(window->Surface()->PixelAt(80, 60))); // the cued first frame
    // The same window owned by an entry whose graph is gone paints black.
    background.m_pOwnerEngine = Engine();
    background.OnPaint();
    // Given the buffering engine as owner, the window paints that engine's cued frame.
    EXPECT_TRUE(IsRed(background.Surface()->PixelAt(32, 24)));
    CQueue* slot = &m_Entry;
    Engine()->CleanupPlay(&slot, "buffering");
    background.OnPaint();
    // Once the owner's graph is cleaned up the same window paints black again.
    EXPECT_EQ(background.Surface()->PixelAt(32, 24), 0u);
    // Only the background window is left; the engine's window went with its clean-up.
    EXPECT_EQ(CVideoWindow::Windows().size(), 1u);
}
} // namespace
