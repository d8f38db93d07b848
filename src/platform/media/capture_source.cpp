/*
 * Wraps a capture source element in a filter bin as source followed by a queue, and the queue's
 * output is the one output pin. CreateVirtual builds that source element itself: a live test
 * source forced to fixed caps by a capsfilter, optionally followed by a valve that drops
 * everything. All of it is packed in an inner bin whose ghost "src" pad the constructor links to
 * the queue. The caps strings are exposed through accessors so tests can produce matching media
 * without a live clock.
 */
#include "platform/media/capture_source.h"

#include "platform/media/failure_hooks.h"

#include <gst/gst.h>

namespace media
{
namespace
{
constexpr const char* kVideoCaps = "video/x-raw,format=UYVY,width=720,height=576,framerate=25/1,"
                                   "pixel-aspect-ratio=16/15,interlace-mode=progressive";
constexpr const char* kAudioCaps = "audio/x-raw,format=S16LE,rate=48000,channels=2,layout=interleaved";
} // namespace

const char* CaptureSourceFilter::VirtualVideoCaps() { return kVideoCaps; }
const char* CaptureSourceFilter::VirtualAudioCaps() { return kAudioCaps; }

CaptureSourceFilter::CaptureSourceFilter(const std::string& name, Kind kind, GstElement* source) : Filter(name)
{
    // A queue decouples the device's thread from the branches behind it.
    GstElement* queue = gst_element_factory_make("queue", nullptr);
    // Adding the source to the bin hands it over, so the filter's bin owns it from here.
    gst_bin_add_many(GST_BIN(m_pBin), source, queue, nullptr);
    gst_element_link(source, queue);
    AddPin("Capture", PinDirection::Output, kind == Kind::Video ? PinKind::Video : PinKind::Audio, queue, "src");
}

Ref<Filter> CaptureSourceFilter::CreateVirtual(const std::string& name, Kind kind)
{
    GstElement* bin = gst_bin_new(nullptr);
    GstElement* source = nullptr;
    GstCaps* caps = nullptr;
    if (kind == Kind::Video)
    {
        // The ball pattern moves with the frame count: every frame differs.
        source = gst_element_factory_make("videotestsrc", nullptr);
        gst_util_set_object_arg(G_OBJECT(source), "pattern", "ball");
        caps = gst_caps_from_string(kVideoCaps);
    }
    else
    {
        source = gst_element_factory_make("audiotestsrc", nullptr);
        // At the audio caps' 48000 Hz, 1920 samples per buffer are 40 ms: one audio buffer per
        // video frame at 25 fps.
        g_object_set(source, "freq", 1000.0, "volume", 0.5, "samplesperbuffer", 1920, nullptr);
        caps = gst_caps_from_string(kAudioCaps);
    }
    // Both kinds are made live so they produce at clock pace like a card, not as fast as
    // downstream takes them.
    g_object_set(source, "is-live", TRUE, nullptr);
    GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
    g_object_set(filter, "caps", caps, nullptr);
    // The capsfilter holds the caps through its property, so this function's own reference is
    // released.
    gst_caps_unref(caps);
    gst_bin_add_many(GST_BIN(bin), source, filter, nullptr);
    gst_element_link(source, filter);
    GstElement* last = filter;
    if (ShouldFail("CaptureNoSignal"))
    {
        // A card without an input signal: the device runs, no frame comes.
        GstElement* valve = gst_element_factory_make("valve", nullptr);
        g_object_set(valve, "drop", TRUE, nullptr);
        gst_bin_add(GST_BIN(bin), valve);
        gst_element_link(filter, valve);
        last = valve;
    }
    // Whichever element ends the chain (the capsfilter, or the valve when the hook is set)
    // provides the pad exposed as the inner bin's "src".
    GstPad* target = gst_element_get_static_pad(last, "src");
    gst_element_add_pad(bin, gst_ghost_pad_new("src", target));
    gst_object_unref(target);
    return Ref<Filter>(new CaptureSourceFilter(name, kind, bin));
}
} // namespace media
