// Screenshots of the video windows as the operator sees them: a cued clip's
// frame, and black for a window that no entry owns.
#include "engines/media_graph/video_window.h"
#include "platform/media/filter_graph.h"
#include "platform/media/video_renderer.h"
#include "support/media_clips.h"
#include "support/temp_dir.h"
#include "ui/windows/video_window_views.h"

#include <QImage>
#include <gtest/gtest.h>

#include <chrono>

using namespace media;

namespace
{
TEST(VideoWindowView, ShowsTheCuedFrameAndBlackWithoutAnOwner)
{
    testsupport::TempDir dir;
    // Makes a 25 fps, 320 by 240 MJPEG clip for the renderer to cue.
    ASSERT_TRUE(testsupport::MakeMjpegAvi(dir / "red.avi", 25, 320, 240, "red"));

    CVideoWindow play;
    ASSERT_TRUE(play.Create("CardovellineVideoClass", "Video Window", {0, 0, 160, 120}, nullptr));
    CVideoWindow background;
    ASSERT_TRUE(background.Create("CardovellineVideoClass", "Background Video Window", {0, 0, 80, 60}, nullptr));
    // The background window is shown and painted with no graph behind it, so its view must come
    // out black.
    background.ShowWindow(true);
    background.OnPaint();

    Ref<FilterGraph> graph;
    ASSERT_EQ(FilterGraph::Create(graph), S_OK);
    Ref<VideoRendererFilter> vmr;
    ASSERT_EQ(VideoRendererFilter::Create(vmr), S_OK);
    // The renderer is in the graph and set up before RenderFile, so the clip's video goes to this
    // renderer and draws into the play window.
    ASSERT_EQ(graph->AddFilter(vmr, "Video Mixing Renderer"), S_OK);
    vmr->SetRenderingMode(RenderingMode::Windowless);
    ASSERT_EQ(vmr->SetVideoClippingWindow(play.Surface()), S_OK);
    const Rect dest = play.GetClientRect();
    // A null source uses the whole frame; the destination is the play window's client area.
    vmr->SetVideoPosition(nullptr, &dest);
    ASSERT_EQ(graph->RenderFile(dir / "red.avi"), S_OK);
    // Pausing cues the first frame without playing.
    graph->Pause();
    FilterState state;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // Polls in 50 ms steps while the graph is still changing state, for at most 15 seconds.
    while (graph->GetState(50, &state) == VFW_S_STATE_INTERMEDIATE && std::chrono::steady_clock::now() < end)
    {
    }
    play.ShowWindow(true);

    CVideoWindowViews views(0);
    views.Refresh();
    CVideoWindowView* playView = views.ViewFor(&play);
    CVideoWindowView* backgroundView = views.ViewFor(&background);
    ASSERT_TRUE(playView && backgroundView);
    EXPECT_TRUE(playView->isVisible());
    EXPECT_EQ(playView->size(), QSize(160, 120));

    const QImage shot = playView->grab().toImage();
    const QRgb px = shot.pixel(80, 60);
    // The limits allow for MJPEG colour loss around pure red.
    EXPECT_GT(qRed(px), 200) << std::hex << px;
    EXPECT_LT(qGreen(px), 60);
    EXPECT_LT(qBlue(px), 60);
    const QImage black = backgroundView->grab().toImage();
    // The mask drops the alpha byte, so only the colour must be zero.
    EXPECT_EQ(black.pixel(40, 30) & 0xFFFFFF, 0u);

    // The graph stops before the window it draws into is destroyed; the next Refresh then drops
    // that window's view.
    graph->Stop();
    play.DestroyWindow();
    views.Refresh();
    EXPECT_EQ(views.ViewFor(&play), nullptr);
}
} // namespace
