/*
 * Renders decoded video by pulling BGRx samples from an appsink and copying each into m_Frame,
 * drawing it on the clipping surface if one is set. The preroll and sample callbacks both go
 * through TakeSample on the streaming thread. A mutex is shared by that thread and the control
 * methods for the frame, surface and rectangles. SetRenderingMode must select windowless mode
 * before SetVideoClippingWindow is accepted.
 */
#include "platform/media/video_renderer.h"

#include "platform/media/failure_hooks.h"
#include "platform/sys/thread_handoff.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstring>

namespace media
{
HResult VideoRendererFilter::Create(Ref<VideoRendererFilter>& out)
{
    out.Reset();
    if (ShouldFail("CreateVideoRenderer"))
        return E_FAIL;
    out = Ref<VideoRendererFilter>(new VideoRendererFilter);
    return S_OK;
}

VideoRendererFilter::VideoRendererFilter() : Filter("Video Renderer")
{
    GstElement* queue = gst_element_factory_make("queue", nullptr);
    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    GstElement* sink = m_pSink = gst_element_factory_make("appsink", nullptr);
    GstCaps* caps = gst_caps_from_string("video/x-raw,format=BGRx");
    // With sync on, frames arrive at their presentation time; with max-buffers 2 and drop off, a
    // slow drawer holds up the stream instead of losing frames.
    g_object_set(sink, "caps", caps, "sync", TRUE, "max-buffers", 2, "drop", FALSE, "qos", TRUE, nullptr);
    gst_caps_unref(caps);
    gst_bin_add_many(GST_BIN(m_pBin), queue, convert, sink, nullptr);
    gst_element_link_many(queue, convert, sink, nullptr);
    AddPin("VMR Input0", PinDirection::Input, PinKind::Video, queue, "sink");
    GstAppSinkCallbacks callbacks{};
    // The preroll sample is drawn too, so a paused graph shows its first frame.
    callbacks.new_preroll = [](GstAppSink* s, gpointer self) -> GstFlowReturn
    {
        GstSample* sample = gst_app_sink_pull_preroll(s);
        static_cast<VideoRendererFilter*>(self)->TakeSample(sample);
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    };
    callbacks.new_sample = [](GstAppSink* s, gpointer self) -> GstFlowReturn
    {
        GstSample* sample = gst_app_sink_pull_sample(s);
        static_cast<VideoRendererFilter*>(self)->TakeSample(sample);
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
    // The streaming thread that calls back may come from GLib's thread pool,
    // which hands this object over out of the thread sanitizer's sight.
    sys::HandOffRelease(this);
}

// Streaming is stopped before destruction so that no callback can still reach this object through
// its user data.
VideoRendererFilter::~VideoRendererFilter() { gst_element_set_state(m_pBin, GST_STATE_NULL); }

// With async off, the sink completes state changes without waiting for a preroll frame.
void VideoRendererFilter::DontWaitForFirstFrame() { g_object_set(m_pSink, "async", FALSE, nullptr); }

HResult VideoRendererFilter::SetRenderingMode(RenderingMode mode)
{
    if (ShouldFail("SetRenderingMode"))
        return E_FAIL;
    m_eMode = mode;
    return S_OK;
}

HResult VideoRendererFilter::SetVideoClippingWindow(const Ref<PaintSurface>& surface)
{
    // Refused unless windowless mode was already selected, so SetRenderingMode must be called
    // first.
    if (ShouldFail("SetVideoClippingWindow") || m_eMode != RenderingMode::Windowless)
        return E_FAIL;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pSurface = surface;
    return S_OK;
}

HResult VideoRendererFilter::GetNativeVideoSize(int32_t* pWidth, int32_t* pHeight)
{
    if (ShouldFail("GetNativeVideoSize"))
        return E_FAIL;
    if (!pWidth || !pHeight)
        return E_POINTER;
    std::lock_guard<std::mutex> lock(m_mutex);
    *pWidth = m_Frame.width;
    *pHeight = m_Frame.height;
    return S_OK;
}

HResult VideoRendererFilter::SetVideoPosition(const Rect* pSource, const Rect* pDest)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A null rectangle leaves the stored one unchanged, so either rectangle can be updated on its
    // own.
    if (pSource)
        m_rcSource = *pSource;
    if (pDest)
        m_rcDest = *pDest;
    return S_OK;
}

HResult VideoRendererFilter::RepaintVideo(PaintSurface& surface)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Before any frame the width is 0, and nothing is drawn.
    if (m_Frame.width > 0)
        surface.DrawFrame(m_Frame, m_rcSource, m_rcDest);
    return S_OK;
}

void VideoRendererFilter::TakeSample(void* pSample)
{
    sys::HandOffAcquire(this);
    auto* sample = static_cast<GstSample*>(pSample);
    if (!sample)
        return;
    GstVideoInfo vinfo;
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buf = gst_sample_get_buffer(sample);
    if (!caps || !buf || !gst_video_info_from_caps(&vinfo, caps))
        return;
    GstMapInfo map;
    if (!gst_buffer_map(buf, &map, GST_MAP_READ))
        return;
    const int32_t stride = GST_VIDEO_INFO_PLANE_STRIDE(&vinfo, 0);
    const int32_t height = GST_VIDEO_INFO_HEIGHT(&vinfo);
    // For 640-pixel BGRx rows with a stride of 2560 and a height of 480, this needs 1,228,800
    // bytes; only that many are copied.
    const size_t needed = static_cast<size_t>(stride) * static_cast<size_t>(height);
    std::lock_guard<std::mutex> lock(m_mutex);
    // A mapped buffer smaller than stride times height is ignored, so the previous frame stays
    // current.
    if (map.size >= needed)
    {
        m_Frame.width = GST_VIDEO_INFO_WIDTH(&vinfo);
        m_Frame.height = height;
        m_Frame.stride = stride;
        // The PTS in nanoseconds becomes 100 ns units, so 1 s is stored as 10,000,000.
        m_Frame.time = GST_BUFFER_PTS_IS_VALID(buf) ? static_cast<int64_t>(GST_BUFFER_PTS(buf) / 100) : 0;
        m_Frame.bytes.assign(map.data, map.data + needed);
        if (m_pSurface)
            m_pSurface->DrawFrame(m_Frame, m_rcSource, m_rcDest);
    }
    gst_buffer_unmap(buf, &map);
}
} // namespace media
