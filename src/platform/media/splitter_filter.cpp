#include "platform/media/splitter_filter.h"

#include <gst/gst.h>

#include <algorithm>
#include <cstring>

namespace media
{
// Maps a container caps name to a display name and falls back to "Stream Parser" for any type it
// does not list.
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

namespace
{
// Per demuxer pad: whether a flush (a seek) has passed it yet.
struct PadTimeLine
{
    // Not owned, because the probe that holds this record lives on a pad inside this filter's bin.
    SplitterFilter* splitter;
    bool flushed = false;
};
} // namespace

// Rewrites time segments from a demuxer pad onto the clip time line, whose position 0 is the first
// picture. FLUSH_STOP marks the pad as seeked, and events in any other format are passed through
// unchanged.
int SplitterFilter::OnDemuxerEvent(GstPad*, void* pInfo, void* pData)
{
    auto* info = static_cast<GstPadProbeInfo*>(pInfo);
    auto* pad = static_cast<PadTimeLine*>(pData);
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP)
    {
        pad->flushed = true;
        return GST_PAD_PROBE_OK;
    }
    if (GST_EVENT_TYPE(event) != GST_EVENT_SEGMENT)
        return GST_PAD_PROBE_OK;
    const GstSegment* in = nullptr;
    gst_event_parse_segment(event, &in);
    if (in->format != GST_FORMAT_TIME)
        return GST_PAD_PROBE_OK;
    GstSegment seg;
    gst_segment_copy_into(in, &seg);
    // Only reached when the first picture time is known, because the probes are installed only in
    // that case.
    const auto first = static_cast<guint64>(pad->splitter->m_n64FirstPictureNs);
    if (!pad->flushed)
    {
        // Seeks are asked on the demuxer's stream time line, which runs
        // (start - time) behind the time stamps.
        int64_t none = -1;
        // For example, first = 0.5 s, seg.start = 0.5 s and seg.time = 0 give an offset of 0.5 s,
        // while seg.start = 1.2 s with first = 1 s gives -0.2 s, which is clamped to 0.
        const int64_t offset = static_cast<int64_t>(first) - (static_cast<int64_t>(seg.start) - static_cast<int64_t>(seg.time));
        // The exchange from -1 succeeds only once, so the first time segment on any pad fixes the
        // offset for the whole filter.
        pad->splitter->m_n64SeekOffsetNs.compare_exchange_strong(none, std::max<int64_t>(0, offset));
        // The first segment begins at the first picture.
        if (seg.start > first)
            seg.start = seg.position = first;
    }
    else
    {
        // A demuxer that underestimates the clip's length clamps a seek near
        // the end to its own idea of the end: the pictures before the asked-for
        // position are cut here instead.
        const int64_t target = pad->splitter->m_n64SeekTargetNs;
        // For example, with first = 1 s and a noted target of 5 s, a segment starting at 5.8 s is
        // raised to 6 s.
        if (target >= 0 && seg.start < first + static_cast<guint64>(target))
            seg.start = seg.position = first + static_cast<guint64>(target);
    }
    // Stream time counts from the first picture: a start of 6 s with first = 1 s gives a time of 5
    // s, and a start before first gives 0.
    seg.time = seg.start > first ? seg.start - first : 0;
    GstEvent* fixed = gst_event_new_segment(&seg);
    // The new event keeps the original seqnum so that downstream elements can still match it to
    // its seek.
    gst_event_set_seqnum(fixed, gst_event_get_seqnum(event));
    gst_event_unref(event);
    // The original event is unreffed and replaced in the probe info, so only the rewritten segment
    // travels on.
    GST_PAD_PROBE_INFO_DATA(info) = fixed;
    return GST_PAD_PROBE_OK;
}

namespace
{
// Per MPEG video parser: the time of temporal reference 0 of the current
// group of pictures, learnt from its pictures that carry a time stamp.
struct GroupTime
{
    // -1 means no picture in the current group has yet carried a time stamp, so nothing can be
    // filled in.
    int64_t base = -1;
};

// Fills in the time stamp of a picture whose packet carried none (muxers put
// one stamp per packet, and a packet may start no picture): the group's base
// plus the picture's temporal reference in frames. Without it the decoder
// guesses, and stamps several pictures with one time.
GstPadProbeReturn StampPicture(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto* group = static_cast<GroupTime*>(data);
    GstBuffer* buf = GST_PAD_PROBE_INFO_BUFFER(info);
    // The frame duration is needed to turn a temporal reference into time, so buffers without one
    // are left alone.
    if (!GST_BUFFER_DURATION_IS_VALID(buf))
        return GST_PAD_PROBE_OK;
    GstMapInfo map;
    if (!gst_buffer_map(buf, &map, GST_MAP_READ))
        return GST_PAD_PROBE_OK;
    int tr = -1;
    bool newGroup = false;
    // The scan stops at the first picture start code, and i + 5 < size keeps the two bytes read
    // after it in range.
    for (size_t i = 0; i + 5 < map.size && tr < 0; ++i)
        if (map.data[i] == 0 && map.data[i + 1] == 0 && map.data[i + 2] == 1)
        {
            if (map.data[i + 3] == 0xB8)
                newGroup = true;
            else if (map.data[i + 3] == 0x00)
                tr = map.data[i + 4] << 2 | map.data[i + 5] >> 6;
        }
    gst_buffer_unmap(buf, &map);
    if (tr < 0)
        return GST_PAD_PROBE_OK;
    // A group header in the same buffer discards the old base before this picture sets or uses it.
    if (newGroup)
        group->base = -1;
    const auto frame = static_cast<int64_t>(GST_BUFFER_DURATION(buf));
    if (GST_BUFFER_PTS_IS_VALID(buf))
        group->base = static_cast<int64_t>(GST_BUFFER_PTS(buf)) - tr * frame;
    else if (group->base >= 0)
    {
        // Making the buffer writable may copy it, so the probe info is pointed at the buffer that
        // actually carries the new PTS.
        buf = gst_buffer_make_writable(buf);
        GST_BUFFER_PTS(buf) = static_cast<GstClockTime>(group->base + tr * frame);
        GST_PAD_PROBE_INFO_DATA(info) = buf;
    }
    return GST_PAD_PROBE_OK;
}
} // namespace

void SplitterFilter::OnElementAdded(GstElement* element, void* self)
{
    GstElementFactory* factory = gst_element_get_factory(element);
    const char* klass = factory ? gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS) : nullptr;
    // Any element whose class metadata contains "Demux" gets its new pads probed, so segment
    // rewriting also covers demuxers nested inside decodebin.
    if (klass && std::strstr(klass, "Demux"))
        g_signal_connect(element, "pad-added", G_CALLBACK(&SplitterFilter::OnDemuxerPadAdded), self);
    if (factory && std::strcmp(GST_OBJECT_NAME(factory), "mpegvideoparse") == 0)
        if (GstPad* src = gst_element_get_static_pad(element, "src"))
        {
            // Each parser gets its own GroupTime, which is freed by the probe's destroy notify
            // when the probe goes.
            gst_pad_add_probe(src, GST_PAD_PROBE_TYPE_BUFFER, &StampPicture, new GroupTime,
                              [](gpointer p) { delete static_cast<GroupTime*>(p); });
            gst_object_unref(src);
        }
}

void SplitterFilter::OnDemuxerPadAdded(GstElement*, GstPad* pad, void* self)
{
    // EVENT_FLUSH is included so that FLUSH_STOP reaches OnDemuxerEvent and marks the pad as
    // seeked; each pad gets its own PadTimeLine.
    gst_pad_add_probe(pad,
                      static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                      reinterpret_cast<GstPadProbeCallback>(&SplitterFilter::OnDemuxerEvent),
                      new PadTimeLine{static_cast<SplitterFilter*>(self)},
                      [](gpointer p) { delete static_cast<PadTimeLine*>(p); });
}

// Positions arrive in 100 ns units and are stored in nanoseconds: 50,000,000 becomes 5 s.
void SplitterFilter::NoteSeek(int64_t position) { m_n64SeekTargetNs = position * 100; }

int64_t SplitterFilter::SeekOffset() const
{
    const int64_t ns = m_n64SeekOffsetNs;
    // The initial -1 and a zero offset both report 0, and a learnt 500,000,000 ns becomes
    // 5,000,000 in 100 ns units.
    return ns > 0 ? ns / 100 : 0;
}

SplitterFilter::SplitterFilter(const ClipInfo& info)
    : Filter(NameFor(info.container)), m_n64FirstPictureNs(info.startTime >= 0 ? info.startTime * 100 : -1)
{
    GstElement* dec = gst_element_factory_make("decodebin", nullptr);
    // Demuxer and parser hooks are only installed when a first picture time is known; otherwise
    // the demuxer's own time line is left untouched.
    if (m_n64FirstPictureNs >= 0)
        g_signal_connect(dec, "deep-element-added",
                         G_CALLBACK(+[](GstBin*, GstBin*, GstElement* e, gpointer self) { OnElementAdded(e, self); }),
                         this);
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
            // The pin this stream would take is not connected, so the search stops here rather
            // than taking a later pin of the same kind.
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
    // The sink is added while the bin may already be running, so it must adopt the parent's state
    // to accept data.
    gst_element_sync_state_with_parent(sink);
    GstPad* sinkPad = gst_element_get_static_pad(sink, "sink");
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
}
} // namespace media
