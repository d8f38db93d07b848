// The generic video renderer in windowless mode: decoded frames arrive in an
// appsink at their presentation time and are drawn straight into the clipping
// window's painting surface; the latest frame is kept so the window can
// repaint it at any time (also while paused and after the end).
#pragma once

#include "platform/media/filter.h"
#include "platform/media/paint_surface.h"

#include <mutex>

namespace media
{
enum class RenderingMode
{
    Windowed,
    Windowless,
};

class VideoRendererFilter : public Filter
{
public:
    // Hook "CreateVideoRenderer".
    static HResult Create(Ref<VideoRendererFilter>& out);
    ~VideoRendererFilter() override;

    // Filter configuration (hook "SetRenderingMode").
    HResult SetRenderingMode(RenderingMode mode);
    // For live sources (capture): the renderer joins a state change without
    // waiting for a first frame, which a source without signal never sends.
    void DontWaitForFirstFrame();

    // Windowless control.
    HResult SetVideoClippingWindow(const Ref<PaintSurface>& surface); // hook "SetVideoClippingWindow"
    HResult GetNativeVideoSize(int32_t* pWidth, int32_t* pHeight);    // hook "GetNativeVideoSize"; 0 x 0 before any frame
    HResult SetVideoPosition(const Rect* pSource, const Rect* pDest);
    // Draws the current frame into a surface at the destination rectangle.
    HResult RepaintVideo(PaintSurface& surface);

private:
    VideoRendererFilter();
    void TakeSample(void* sample);

    GstElement* m_pSink;
    RenderingMode m_eMode = RenderingMode::Windowed;
    mutable std::mutex m_mutex; // guards everything below against the streaming thread
    Ref<PaintSurface> m_pSurface;
    Rect m_rcSource;
    Rect m_rcDest;
    VideoFrame m_Frame;
};
} // namespace media
