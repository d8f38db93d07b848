// The media graph's state machine on real clips: preroll, run to the end,
// seeking while stopped, paused and running, refusals, bounded state changes
// and clean teardown.
#include "platform/fs/confined_open.h"
#include "platform/fs/file.h"
#include "platform/media/clip_scan.h"
#include "platform/media/device_renderers.h"
#include "platform/media/failure_hooks.h"
#include "platform/media/filter_graph.h"
#include "platform/media/output_manager.h"
#include "platform/media/video_renderer.h"
#include "support/media_clips.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>
#include <thread>

using namespace media;
using Clock = std::chrono::steady_clock;

namespace
{
constexpr int64_t kSecond = kUnitsPerSecond;

class MediaGraph : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_pDir = new testsupport::TempDir;
        ASSERT_TRUE(testsupport::MakeMjpegAvi(*s_pDir / "red.avi", 50, 320, 240, "red"));
        ASSERT_TRUE(testsupport::MakeMjpegAvi(*s_pDir / "av.avi", 50, 320, 240, "smpte", true));
        testsupport::WriteFile(*s_pDir / "text.avi", "this is not a video clip\n");
        // Cut inside its header: no whole picture.
        testsupport::WriteFile(*s_pDir / "cut.avi", testsupport::ReadFile(*s_pDir / "red.avi").substr(0, 1000));
    }
    static void TearDownTestSuite()
    {
        delete s_pDir;
        s_pDir = nullptr;
    }
    void SetUp() override { m_nLiveBefore = LiveObjectCount(); }
    void TearDown() override
    {
        ClearFailingSteps();
        SetStateChangeLimitMs(20000);
        EXPECT_EQ(LiveObjectCount(), m_nLiveBefore) << "media objects left alive";
    }

    // Waits for a complete state, at most `ms`; returns the last result.
    static HResult WaitState(FilterGraph& g, int ms = 15000)
    {
        FilterState s;
        HResult hr = VFW_S_STATE_INTERMEDIATE;
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (hr == VFW_S_STATE_INTERMEDIATE && Clock::now() < end)
            hr = g.GetState(50, &s);
        return hr;
    }

    // Generic play graph into a windowless renderer that paints `surface`.
    static Ref<FilterGraph> BuildGeneric(const std::string& path, const Ref<PaintSurface>& surface,
                                         Ref<VideoRendererFilter>* pRenderer = nullptr)
    {
        Ref<FilterGraph> g;
        EXPECT_EQ(FilterGraph::Create(g), S_OK);
        Ref<VideoRendererFilter> vmr;
        EXPECT_EQ(VideoRendererFilter::Create(vmr), S_OK);
        EXPECT_EQ(g->AddFilter(vmr, "Video Mixing Renderer"), S_OK);
        EXPECT_EQ(vmr->SetRenderingMode(RenderingMode::Windowless), S_OK);
        if (surface)
        {
            EXPECT_EQ(vmr->SetVideoClippingWindow(surface), S_OK);
            Rect dst{0, 0, surface->Width(), surface->Height()};
            vmr->SetVideoPosition(nullptr, &dst);
        }
        EXPECT_EQ(g->RenderFile(path), S_OK) << g->LastError();
        if (pRenderer)
            *pRenderer = vmr;
        return g;
    }

    static bool IsRed(uint32_t rgb) { return ((rgb >> 16) & 0xFF) > 200 && ((rgb >> 8) & 0xFF) < 60 && (rgb & 0xFF) < 60; }

    static testsupport::TempDir* s_pDir;
    int64_t m_nLiveBefore = 0;
};
testsupport::TempDir* MediaGraph::s_pDir = nullptr;

TEST_F(MediaGraph, PrerollsPaintsAndRefusesWaitingWhileNotRunning)
{
    auto surface = MakeRef<PaintSurface>(160, 120);
    Ref<FilterGraph> g = BuildGeneric(*s_pDir / "red.avi", surface);
    int64_t duration = 0;
    ASSERT_EQ(g->GetDuration(&duration), S_OK); // known while stopped
    EXPECT_EQ(duration, 2 * kSecond);

    long ev = -1;
    auto t0 = Clock::now();
    EXPECT_EQ(g->WaitForCompletion(2000, &ev), VFW_E_WRONG_STATE); // stopped: fails at once
    EXPECT_EQ(ev, 0);

    HResult hr = g->Pause();
    EXPECT_TRUE(hr == S_OK || hr == S_FALSE);
    EXPECT_EQ(WaitState(*g), S_OK);
    EXPECT_EQ(g->WaitForCompletion(2000, &ev), VFW_E_WRONG_STATE); // paused: also at once
    EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(1500));

    EXPECT_TRUE(IsRed(surface->PixelAt(80, 60))) << std::hex << surface->PixelAt(80, 60);
    EXPECT_GE(surface->FramesDrawn(), 1);
    int64_t pos = -1;
    EXPECT_EQ(g->GetCurrentPosition(&pos), S_OK);
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(g->Stop(), S_OK);
}

// Streaming threads come back from GLib's thread pool for later graphs: a
// renderer made while they wait there (with no window, so nothing else
// touches it before its first frame) is handed to them through the pool and
// takes each frame. (In the thread sanitizer run this is where a hand-off it
// cannot see would be reported.)
TEST_F(MediaGraph, RenderersOfLaterGraphsTakeFramesOnReusedStreamingThreads)
{
    for (int round = 0; round < 5; ++round)
    {
        SCOPED_TRACE(round);
        Ref<VideoRendererFilter> renderer;
        Ref<FilterGraph> g = BuildGeneric(*s_pDir / "red.avi", nullptr, &renderer);
        g->Run();
        long ev = 0;
        const auto t0 = Clock::now();
        while (g->WaitForCompletion(100, &ev) == E_ABORT && Clock::now() - t0 < std::chrono::seconds(15))
        {
        }
        EXPECT_EQ(ev, EC_COMPLETE);
        int32_t width = 0, height = 0;
        EXPECT_EQ(renderer->GetNativeVideoSize(&width, &height), S_OK);
        EXPECT_EQ(width, 320);
        EXPECT_EQ(height, 240);
        EXPECT_EQ(g->Stop(), S_OK);
    }
}

TEST_F(MediaGraph, SeeksWhileStoppedPausedAndRunningAndRefusesOutsideTheClip)
{
    Ref<FilterGraph> g = BuildGeneric(*s_pDir / "av.avi", nullptr);
    int64_t p = 3 * kSecond;
    EXPECT_EQ(g->SetPositions(&p, AM_SEEKING_AbsolutePositioning, nullptr, 0), E_INVALIDARG);
    p = -1;
    EXPECT_EQ(g->SetPositions(&p, AM_SEEKING_AbsolutePositioning, nullptr, 0), E_INVALIDARG);

    // While stopped: applied after preroll.
    p = kSecond / 2;
    EXPECT_EQ(g->SetPositions(&p, AM_SEEKING_AbsolutePositioning, nullptr, 0), S_OK);
    int64_t pos = -1;
    g->GetCurrentPosition(&pos);
    EXPECT_EQ(pos, kSecond / 2);
    g->Pause();
    ASSERT_EQ(WaitState(*g), S_OK) << g->LastError();
    g->GetCurrentPosition(&pos);
    EXPECT_EQ(pos, kSecond / 2);

    // While paused; the position holds still.
    p = kSecond;
    HResult hr = g->SetPositions(&p, AM_SEEKING_AbsolutePositioning | AM_SEEKING_ReturnTime, nullptr, 0);
    EXPECT_TRUE(hr == S_OK || hr == S_FALSE);
    ASSERT_EQ(WaitState(*g), S_OK);
    g->GetCurrentPosition(&pos);
    EXPECT_EQ(pos, kSecond);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    g->GetCurrentPosition(&pos);
    EXPECT_EQ(pos, kSecond);

    // Running from 1 s: the rest of the clip plays in about a second.
    auto t0 = Clock::now();
    g->Run();
    long ev = 0;
    while ((hr = g->WaitForCompletion(100, &ev)) == E_ABORT && Clock::now() - t0 < std::chrono::seconds(15))
    {
    }
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(ev, EC_COMPLETE);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
    EXPECT_GT(ms, 700);
    EXPECT_LT(ms, 5000);

    // A seek while running takes it back; it plays again to the end.
    p = kSecond + kSecond / 2;
    EXPECT_TRUE(SUCCEEDED(g->SetPositions(&p, AM_SEEKING_AbsolutePositioning, nullptr, 0)));
    ASSERT_EQ(WaitState(*g), S_OK);
    t0 = Clock::now();
    while ((hr = g->WaitForCompletion(100, &ev)) == E_ABORT && Clock::now() - t0 < std::chrono::seconds(15))
    {
    }
    EXPECT_EQ(ev, EC_COMPLETE);
    EXPECT_EQ(g->Stop(), S_OK);
}

TEST_F(MediaGraph, TwoSecondClipPlaysInAboutTwoSeconds)
{
    auto surface = MakeRef<PaintSurface>(320, 240);
    Ref<FilterGraph> g = BuildGeneric(*s_pDir / "red.avi", surface);
    g->Pause();
    ASSERT_EQ(WaitState(*g), S_OK);
    auto t0 = Clock::now();
    g->Run();
    ASSERT_EQ(WaitState(*g), S_OK);
    long ev = 0;
    HResult hr;
    int64_t lastPos = -1;
    bool advanced = true;
    while ((hr = g->WaitForCompletion(50, &ev)) == E_ABORT && Clock::now() - t0 < std::chrono::seconds(20))
    {
        int64_t pos = 0;
        g->GetCurrentPosition(&pos);
        advanced = advanced && pos >= lastPos;
        lastPos = pos;
    }
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(ev, EC_COMPLETE);
    EXPECT_TRUE(advanced);
    EXPECT_GT(ms, 1700);
    EXPECT_LT(ms, 6000);
    EXPECT_GE(surface->FramesDrawn(), 25); // frames really painted (some may be dropped under load)
    int64_t pos = 0;
    g->GetCurrentPosition(&pos);
    EXPECT_GE(pos, 2 * kSecond - kSecond / 10);
    EXPECT_EQ(g->Stop(), S_OK);
}

TEST_F(MediaGraph, StuckStateChangeBecomesAnErrorWithinItsLimit)
{
    Ref<FilterGraph> g = BuildGeneric(*s_pDir / "red.avi", nullptr);
    SetStateChangeLimitMs(400);
    SetFailingStep("StallStateChange");
    g->Pause();
    FilterState s;
    EXPECT_EQ(g->GetState(5, &s), VFW_S_STATE_INTERMEDIATE);
    auto t0 = Clock::now();
    HResult hr = VFW_S_STATE_INTERMEDIATE;
    while (hr == VFW_S_STATE_INTERMEDIATE && Clock::now() - t0 < std::chrono::seconds(10))
        hr = g->GetState(50, &s);
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(3));
    EXPECT_EQ(g->Run(), E_FAIL); // a failed graph does not start
    SetFailingStep("StallStateChange", false);
    EXPECT_EQ(g->Stop(), S_OK); // stop clears the error
    g->Pause();
    EXPECT_EQ(WaitState(*g), S_OK);
    g->Stop();
}

TEST_F(MediaGraph, UnconnectedFiltersDoNotHoldUpPreroll)
{
    Ref<FilterGraph> g = BuildGeneric(*s_pDir / "red.avi", nullptr);
    Ref<VideoRendererFilter> spare;
    ASSERT_EQ(VideoRendererFilter::Create(spare), S_OK);
    ASSERT_EQ(g->AddFilter(spare, "Spare Renderer"), S_OK);
    Ref<Filter> audio(new AudioRendererFilter("Unused Audio", nullptr));
    ASSERT_EQ(g->AddFilter(audio, "Unused Audio"), S_OK);
    g->Run();
    EXPECT_EQ(WaitState(*g), S_OK);
    long ev = 0;
    auto t0 = Clock::now();
    HResult hr;
    while ((hr = g->WaitForCompletion(100, &ev)) == E_ABORT && Clock::now() - t0 < std::chrono::seconds(15))
    {
    }
    EXPECT_EQ(ev, EC_COMPLETE); // the unconnected renderers did not hold up the end either
    g->Stop();
}

// A clip named under a folder the process holds ("/proc/self/fd/<n>/name", as
// the server names a checked client file) is read beneath that folder by
// every reader: it plays as any clip, and a link planted at its name after
// the check (here: after the scan) is never followed out of the folder.
TEST_F(MediaGraph, AClipUnderAHeldFolderIsReadBeneathIt)
{
    testsupport::TempDir dir;
    mkdir((dir / "share").c_str(), 0755);
    testsupport::WriteFile(dir / "share/clip.avi", testsupport::ReadFile(*s_pDir / "red.avi"));
    fsys::HeldDescriptor folder(open((dir / "share").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder.IsOpen());
    const std::string name = folder.Path() + "/clip.avi";

    ClipInfo info;
    std::string reason;
    ASSERT_TRUE(ScanClip(name, info, reason)) << reason;
    {
        Ref<FilterGraph> g = BuildGeneric(name, nullptr);
        g->Pause();
        EXPECT_EQ(WaitState(*g), S_OK);
        EXPECT_FALSE(g->CuedWithoutPicture());
        g->Stop();
    }

    // The name now leads out of the folder: an absolute link to another clip.
    ASSERT_EQ(unlink((dir / "share/clip.avi").c_str()), 0);
    ASSERT_EQ(symlink((*s_pDir / "av.avi").c_str(), (dir / "share/clip.avi").c_str()), 0);
    Ref<FilterGraph> g;
    ASSERT_EQ(FilterGraph::Create(g), S_OK);
    Ref<Filter> src;
    EXPECT_TRUE(FAILED(g->AddSourceFilter(name, info, "Video Source Filter", src)));
    EXPECT_FALSE(src);
    EXPECT_FALSE(ScanClip(name, info, reason));
    EXPECT_EQ(fsys::OpenForReading(name), -1);
    EXPECT_EQ(errno, fsys::kOutsideFolders);
    fsys::File file;
    EXPECT_FALSE(file.Open(name, fsys::modeRead));
    // A link that stays inside the folder is followed as before.
    testsupport::WriteFile(dir / "share/real.avi", testsupport::ReadFile(*s_pDir / "red.avi"));
    ASSERT_EQ(symlink("real.avi", (dir / "share/inside.avi").c_str()), 0);
    EXPECT_TRUE(ScanClip(folder.Path() + "/inside.avi", info, reason)) << reason;
    fsys::HeldDescriptor inside(fsys::OpenForReading(folder.Path() + "/inside.avi"));
    EXPECT_TRUE(inside.IsOpen());
}

TEST_F(MediaGraph, BadMediaIsRefusedWhileBuilding)
{
    Ref<FilterGraph> g;
    ASSERT_EQ(FilterGraph::Create(g), S_OK);
    EXPECT_TRUE(FAILED(g->RenderFile(*s_pDir / "text.avi")));
    EXPECT_TRUE(FAILED(g->RenderFile(*s_pDir / "missing.avi")));
    // Cut inside its header: refused while building, or cued without a picture.
    HResult hr = g->RenderFile(*s_pDir / "cut.avi");
    if (SUCCEEDED(hr))
    {
        g->Pause();
        EXPECT_EQ(WaitState(*g), S_OK);
        EXPECT_TRUE(g->CuedWithoutPicture());
        g->Stop();
    }
    Ref<FilterGraph> good = BuildGeneric(*s_pDir / "red.avi", nullptr);
    good->Pause();
    EXPECT_EQ(WaitState(*good), S_OK);
    EXPECT_FALSE(good->CuedWithoutPicture());
    good->Stop();
    Ref<Filter> src;
    EXPECT_TRUE(FAILED(g->AddSourceFilter(*s_pDir / "text.avi", "Video Source Filter", src)));
    EXPECT_FALSE(src);
}

TEST_F(MediaGraph, PipelineDescriptorsAreCloseOnExec)
{
    Ref<FilterGraph> g = BuildGeneric(*s_pDir / "red.avi", nullptr);
    g->Pause();
    EXPECT_EQ(WaitState(*g), S_OK);
    DIR* dir = opendir("/proc/self/fd");
    ASSERT_TRUE(dir);
    int inherited = 0;
    while (dirent* e = readdir(dir))
    {
        const int fd = std::atoi(e->d_name);
        if (fd > 2 && fd != dirfd(dir) && !(fcntl(fd, F_GETFD) & FD_CLOEXEC))
            ++inherited;
    }
    closedir(dir);
    EXPECT_EQ(inherited, 0);
    g->Stop();
}

TEST_F(MediaGraph, NamedStepsFailOnRequest)
{
    const char* steps[] = {"CreateFilterGraph", "CreateVideoRenderer", "RenderFile", "AddFilter"};
    for (const char* step : steps)
    {
        SCOPED_TRACE(step);
        SetFailingStep(step);
        Ref<FilterGraph> g;
        Ref<VideoRendererFilter> vmr;
        HResult hr = FilterGraph::Create(g);
        if (SUCCEEDED(hr))
            hr = VideoRendererFilter::Create(vmr);
        if (SUCCEEDED(hr))
            hr = g->AddFilter(vmr, "Video Mixing Renderer");
        if (SUCCEEDED(hr))
            hr = g->RenderFile(*s_pDir / "red.avi");
        EXPECT_TRUE(FAILED(hr));
        SetFailingStep(step, false);
    }
    Ref<FilterGraph> g;
    SetFailingStep("QueryMediaControl");
    ASSERT_EQ(FilterGraph::Create(g), S_OK);
    Ref<IMediaControl> control;
    EXPECT_EQ(QueryInterface(g, "QueryMediaControl", control), E_NOINTERFACE);
    EXPECT_FALSE(control);
    Ref<IMediaSeeking> seeking;
    EXPECT_EQ(QueryInterface(g, "QueryMediaSeeking", seeking), S_OK);
    EXPECT_TRUE(seeking);
}
} // namespace
