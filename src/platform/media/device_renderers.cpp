/*
 * Builds the device renderer filters. The video renderer is queue, videoconvert and a sink. That
 * sink is either a card sink told to take its mode from the frames, or an appsink limited to the
 * card's pixel formats whose samples go to a VirtualOutputDevice. Open takes the card or the
 * virtual device, and only after that can QueryReferenceClock return a clock from the virtual
 * device. The audio renderer is queue, audioconvert, audioresample and a device sink, or a
 * clock-synced fakesink.
 */
#include "platform/media/device_renderers.h"

#include "platform/media/failure_hooks.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

namespace media
{
namespace
{
// Runs on the streaming thread for each sample reaching the virtual card's appsink. It maps the
// buffer, converts its time stamp and hands data, size, width, height and format name to the
// device that was registered with the callbacks.
GstFlowReturn RecordSample(GstAppSink* sink, gpointer pDevice)
{
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_ERROR;
    GstBuffer* buf = gst_sample_get_buffer(sample);
    GstVideoInfo vinfo;
    gst_video_info_init(&vinfo);
    // Without caps, vinfo stays only initialised, so width, height and name keep its defaults.
    if (GstCaps* caps = gst_sample_get_caps(sample))
        gst_video_info_from_caps(&vinfo, caps);
    GstMapInfo map;
    if (buf && gst_buffer_map(buf, &map, GST_MAP_READ))
    {
        // Nanoseconds to 100-ns units: a PTS of 40 000 000 ns becomes 400 000. A buffer without a
        // PTS gives -1.
        const int64_t t = GST_BUFFER_PTS_IS_VALID(buf) ? static_cast<int64_t>(GST_BUFFER_PTS(buf) / 100) : -1;
        static_cast<VirtualOutputDevice*>(pDevice)->Record(map.data, map.size, t, GST_VIDEO_INFO_WIDTH(&vinfo),
                                                            GST_VIDEO_INFO_HEIGHT(&vinfo), GST_VIDEO_INFO_NAME(&vinfo));
        // A buffer that cannot be mapped is skipped, but the sample still returns OK, so the
        // stream goes on.
        gst_buffer_unmap(buf, &map);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}
} // namespace

OutputVideoRenderer::OutputVideoRenderer(const std::string& name, GstElement* sink,
                                         std::shared_ptr<VirtualOutputDevice> device)
    : Filter(name), m_pSink(sink), m_pDevice(std::move(device))
{
    GstElement* queue = gst_element_factory_make("queue", nullptr);
    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    if (m_pSink)
    {
        // The card takes its video mode from the clip's frames.
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(m_pSink), "mode"))
            gst_util_set_object_arg(G_OBJECT(m_pSink), "mode", "auto");
    }
    else
    {
        // The virtual card takes the real card's pixel formats, so the frames
        // are converted on the way as they are for a real card.
        m_pSink = gst_element_factory_make("appsink", nullptr);
        GstCaps* caps = gst_caps_from_string(kCardVideoCaps);
        // sync paces frames by the clock like a card. max-buffers 2 with drop off makes the
        // appsink hold back upstream rather than lose frames.
        g_object_set(m_pSink, "caps", caps, "sync", TRUE, "max-buffers", 2, "drop", FALSE, nullptr);
        gst_caps_unref(caps);
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = &RecordSample;
        // m_pDevice keeps the device alive for the filter. The raw pointer given here is what
        // RecordSample receives.
        gst_app_sink_set_callbacks(GST_APP_SINK(m_pSink), &callbacks, m_pDevice.get(), nullptr);
    }
    gst_bin_add_many(GST_BIN(m_pBin), queue, convert, m_pSink, nullptr);
    gst_element_link_many(queue, convert, m_pSink, nullptr);
    AddPin("Input", PinDirection::Input, PinKind::Video, queue, "sink");
}

OutputVideoRenderer::~OutputVideoRenderer()
{
    // The bin is stopped before the device is closed, so no frame reaches Record on a closed
    // device.
    gst_element_set_state(m_pBin, GST_STATE_NULL);
    if (m_pDevice && m_bOpened)
        m_pDevice->Close();
}

HResult OutputVideoRenderer::Open()
{
    // A repeated Open does nothing and succeeds.
    if (m_bOpened)
        return S_OK;
    if (m_pDevice)
        m_bOpened = m_pDevice->Open();
    else
        m_bOpened = gst_element_set_state(m_pSink, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
    return m_bOpened ? S_OK : E_FAIL;
}

HResult OutputVideoRenderer::QueryReferenceClock(Ref<ReferenceClock>& out)
{
    out.Reset();
    if (ShouldFail("QueryReferenceClock"))
        return E_NOINTERFACE;
    GstClock* clock = nullptr;
    if (!m_pDevice)
        clock = gst_element_provide_clock(m_pSink); // none until the sink has opened the card
    else if (m_bOpened)
        clock = m_pDevice->ProvideClock();
    // No clock, whether before Open or from a sink that offers none, is reported as E_NOINTERFACE.
    if (!clock)
        return E_NOINTERFACE;
    out = MakeRef<ReferenceClock>(clock);
    // The wrapper has been made from the clock, and this function's own reference is then dropped.
    gst_object_unref(clock);
    return S_OK;
}

AudioRendererFilter::AudioRendererFilter(const std::string& name, GstElement* sink) : Filter(name)
{
    GstElement* queue = gst_element_factory_make("queue", nullptr);
    GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
    GstElement* resample = gst_element_factory_make("audioresample", nullptr);
    if (!sink)
    {
        sink = gst_element_factory_make("fakesink", nullptr);
        // With sync on, the null renderer takes audio at clock pace, so it keeps time like a
        // device.
        g_object_set(sink, "sync", TRUE, nullptr);
    }
    gst_bin_add_many(GST_BIN(m_pBin), queue, convert, resample, sink, nullptr);
    gst_element_link_many(queue, convert, resample, sink, nullptr);
    AddPin("Audio Input pin (rendered)", PinDirection::Input, PinKind::Audio, queue, "sink");
}
} // namespace media
