#include "platform/media/splitter_filter.h"

#include <gst/gst.h>

#include <cstring>

namespace media
{
std::string SplitterFilter::NameFor(const std::string& container)
{
    if (container == "video/x-msvideo")
        return "AVI Splitter";
    if (container == "video/mpeg")
        return "MPEG-2 Splitter";
    if (container == "audio/x-wav")
        return "Wave Parser";
    if (container == "video/quicktime")
        return "MP4 Splitter";
    if (container == "video/x-matroska" || container == "video/webm")
        return "Matroska Splitter";
    if (container == "video/mpegts")
        return "MPEG-2 Transport Splitter";
    return "Stream Parser";
}

SplitterFilter::SplitterFilter(const ClipInfo& info) : Filter(NameFor(info.container))
{
    GstElement* dec = gst_element_factory_make("decodebin", nullptr);
    gst_bin_add(GST_BIN(m_pBin), dec);
    AddPin("Input", PinDirection::Input, PinKind::Stream, dec, "sink");
    int nVideo = 0;
    int nAudio = 0;
    for (const StreamInfo& s : info.streams)
    {
        if (s.kind == MajorType::Video)
            AddUntargetedPin(nVideo++ ? "Video " + std::to_string(nVideo) : "Video", PinDirection::Output,
                             PinKind::Video);
        else if (s.kind == MajorType::Audio)
            AddUntargetedPin(nAudio++ ? "Audio " + std::to_string(nAudio) : "Audio", PinDirection::Output,
                             PinKind::Audio);
    }
    g_signal_connect(dec, "pad-added", G_CALLBACK(&SplitterFilter::OnPadAdded), this);
}

void SplitterFilter::OnPadAdded(GstElement*, GstPad* pad, void* self)
{
    static_cast<SplitterFilter*>(self)->PadAdded(pad);
}

void SplitterFilter::PadAdded(GstPad* pad)
{
    PinKind kind = PinKind::Any;
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    if (caps && !gst_caps_is_empty(caps))
    {
        const char* name = gst_structure_get_name(gst_caps_get_structure(caps, 0));
        if (std::strncmp(name, "video/", 6) == 0)
            kind = PinKind::Video;
        else if (std::strncmp(name, "audio/", 6) == 0)
            kind = PinKind::Audio;
    }
    if (caps)
        gst_caps_unref(caps);
    if (kind == PinKind::Video)
        gst_pad_add_probe(
            pad, GST_PAD_PROBE_TYPE_BUFFER,
            [](GstPad*, GstPadProbeInfo*, gpointer self) -> GstPadProbeReturn
            {
                ++static_cast<SplitterFilter*>(self)->m_nVideoBuffers;
                return GST_PAD_PROBE_OK;
            },
            this, nullptr);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& pin : Pins())
        {
            if (pin->Direction() != PinDirection::Output || pin->Kind() != kind)
                continue;
            GstPad* target = gst_ghost_pad_get_target(GST_GHOST_PAD(pin->Pad()));
            if (target)
            {
                gst_object_unref(target);
                continue;
            }
            if (!gst_pad_is_linked(pin->Pad()))
                break;
            gst_ghost_pad_set_target(GST_GHOST_PAD(pin->Pad()), pad);
            return;
        }
    }
    // Nobody downstream: consume the stream here without waiting for a clock.
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    gst_bin_add(GST_BIN(m_pBin), sink);
    gst_element_sync_state_with_parent(sink);
    GstPad* sinkPad = gst_element_get_static_pad(sink, "sink");
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
}
} // namespace media
