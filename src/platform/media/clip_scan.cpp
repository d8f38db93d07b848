/*
 * Probes a clip synchronously with GstDiscoverer, bounded by a timeout, and turns the result into
 * ClipInfo: duration in 100-ns units, seekability, the container's caps name and one StreamInfo
 * per non-container stream. The file is first opened through the confined-open helpers so only
 * regular files are scanned. For names under a held folder, the discoverer reads through the open
 * descriptor's path. MediaTypeOf then maps a scanned stream onto the MediaType record the media
 * detector reports.
 */
#include "platform/media/clip_scan.h"

#include "platform/fs/confined_open.h"
#include "platform/fs/file.h"

#include "platform/media/gst_runtime.h"
#include "platform/media/media_result.h"

#include <cerrno>
#include <cstring>
#include <gst/gst.h>
#include <sys/stat.h>
#include <gst/pbutils/pbutils.h>

namespace media
{
namespace
{
// Copies a stream's caps text and, depending on its info subtype, either the video size and frame
// rate or the audio channels and rate. Any other stream becomes Stream with caps only.
StreamInfo StreamFrom(GstDiscovererStreamInfo* s)
{
    StreamInfo out;
    if (GstCaps* caps = gst_discoverer_stream_info_get_caps(s))
    {
        gchar* text = gst_caps_to_string(caps);
        out.caps = text ? text : "";
        g_free(text);
        gst_caps_unref(caps);
    }
    if (GST_IS_DISCOVERER_VIDEO_INFO(s))
    {
        auto* v = GST_DISCOVERER_VIDEO_INFO(s);
        out.kind = MajorType::Video;
        out.width = static_cast<int32_t>(gst_discoverer_video_info_get_width(v));
        out.height = static_cast<int32_t>(gst_discoverer_video_info_get_height(v));
        out.fpsNum = static_cast<int32_t>(gst_discoverer_video_info_get_framerate_num(v));
        out.fpsDen = static_cast<int32_t>(gst_discoverer_video_info_get_framerate_denom(v));
        // A zero denominator is replaced by 1 so the rate stays a usable fraction.
        if (out.fpsDen == 0)
            out.fpsDen = 1;
    }
    else if (GST_IS_DISCOVERER_AUDIO_INFO(s))
    {
        auto* a = GST_DISCOVERER_AUDIO_INFO(s);
        out.kind = MajorType::Audio;
        out.channels = static_cast<int32_t>(gst_discoverer_audio_info_get_channels(a));
        out.rate = static_cast<int32_t>(gst_discoverer_audio_info_get_sample_rate(a));
    }
    else
    {
        out.kind = MajorType::Stream;
    }
    return out;
}
} // namespace

bool ScanClip(const std::string& path, ClipInfo& info, std::string& reason, int timeoutMs)
{
    EnsureGstInitialized();
    // The output is reset first, so a failed scan leaves nothing from an earlier call.
    info = ClipInfo{};
    // A FIFO or a device would hold the reader (and the thread that waits
    // for it) for good: only regular files are clips.
    // A name under a held folder is read through the file opened beneath it,
    // so the file scanned is the one checked, not whatever the name leads to
    // by the time the discoverer opens it.
    fsys::HeldDescriptor held(fsys::OpenForReading(path));
    if (!held.IsOpen())
    {
        // The helper's own not-a-regular-file code gets a fixed text. Any other failure reports
        // the system error text.
        reason = errno == fsys::kNotRegularFile ? "not a regular file" : std::strerror(errno);
        return false;
    }
    int heldFolder = -1;
    std::string rest;
    // For a name under a held folder, the held descriptor's path goes to the discoverer. Any other
    // name is used as given.
    const std::string source = fsys::SplitHeldFolderName(path, &heldFolder, &rest) ? held.Path() : path;
    GError* err = nullptr;
    gchar* uri = gst_filename_to_uri(source.c_str(), &err);
    if (!uri)
    {
        reason = err ? err->message : "bad file name";
        g_clear_error(&err);
        return false;
    }
    // Milliseconds become nanoseconds: the default 10000 ms is a 10 s discoverer timeout.
    GstDiscoverer* disc = gst_discoverer_new(static_cast<GstClockTime>(timeoutMs) * GST_MSECOND, &err);
    if (!disc)
    {
        reason = err ? err->message : "no discoverer";
        g_clear_error(&err);
        g_free(uri);
        return false;
    }
    // This blocks until the discoverer finishes or its timeout passes.
    GstDiscovererInfo* di = gst_discoverer_discover_uri(disc, uri, &err);
    g_free(uri);
    bool ok = false;
    if (di && gst_discoverer_info_get_result(di) == GST_DISCOVERER_OK)
    {
        GstClockTime d = gst_discoverer_info_get_duration(di);
        // Nanoseconds divided by 100 give 100-ns units, so 2 s (2 000 000 000 ns) becomes 20 000
        // 000. A zero or invalid duration means unknown (-1).
        info.duration = GST_CLOCK_TIME_IS_VALID(d) && d > 0 ? static_cast<int64_t>(d / 100) : -1;
        info.seekable = gst_discoverer_info_get_seekable(di);
        GstDiscovererStreamInfo* top = gst_discoverer_info_get_stream_info(di);
        // A container name comes only from a container at the top. An elementary stream leaves it
        // empty.
        if (top && GST_IS_DISCOVERER_CONTAINER_INFO(top))
        {
            if (GstCaps* caps = gst_discoverer_stream_info_get_caps(top))
            {
                info.container = gst_structure_get_name(gst_caps_get_structure(caps, 0));
                gst_caps_unref(caps);
            }
        }
        if (top)
            gst_discoverer_stream_info_unref(top);
        GList* list = gst_discoverer_info_get_stream_list(di);
        for (GList* l = list; l; l = l->next)
        {
            auto* s = static_cast<GstDiscovererStreamInfo*>(l->data);
            // Container entries of the list are skipped, so streams holds only leaf streams.
            if (GST_IS_DISCOVERER_CONTAINER_INFO(s))
                continue;
            info.streams.push_back(StreamFrom(s));
        }
        gst_discoverer_stream_info_list_free(list);
        ok = !info.streams.empty();
        if (!ok)
            reason = "no streams";
        // A clip cut short inside its header holds no whole picture (of its
        // video, else of the 25 fps the station runs at): nothing to play.
        int64_t frame = kUnitsPerSecond / 25;
        for (const StreamInfo& s : info.streams)
            if (s.kind == MajorType::Video && s.fpsNum > 0)
                frame = kUnitsPerSecond * s.fpsDen / s.fpsNum;
        // An unknown duration (-1) is not judged. A known one shorter than one frame fails the
        // scan even with streams present.
        if (ok && info.duration >= 0 && info.duration < frame)
        {
            ok = false;
            reason = "no complete picture";
        }
    }
    else
    {
        // The discoverer's own error text is used when there is one. Otherwise a non-OK result
        // gets the generic text.
        reason = err ? err->message : "not a playable media file";
    }
    // err is cleared on every path that reaches here, including when di came back with a result
    // other than OK.
    g_clear_error(&err);
    if (di)
        gst_discoverer_info_unref(di);
    g_object_unref(disc);
    return ok;
}

MediaType MediaTypeOf(const StreamInfo& s)
{
    MediaType mt;
    mt.strCaps = s.caps;
    if (s.kind == MajorType::Video)
    {
        mt.majortype = MajorType::Video;
        mt.formattype = FormatType::VideoInfo;
        auto& vi = mt.video;
        vi.rcSource = {0, 0, s.width, s.height};
        vi.rcTarget = vi.rcSource;
        // Frame length from the rate: fpsNum 25, fpsDen 1 gives kUnitsPerSecond/25. An unknown
        // rate gives 0.
        vi.AvgTimePerFrame = s.fpsNum > 0 ? kUnitsPerSecond * s.fpsDen / s.fpsNum : 0;
        vi.bmiHeader.biWidth = s.width;
        vi.bmiHeader.biHeight = s.height;
        // Non-raw video is described as 24-bit MJPG. Caps starting with video/x-raw switch it to
        // 32-bit BI_RGB below.
        vi.bmiHeader.biBitCount = 24;
        vi.bmiHeader.biCompression = MakeFourcc('M', 'J', 'P', 'G');
        if (s.caps.rfind("video/x-raw", 0) == 0)
        {
            vi.bmiHeader.biBitCount = 32;
            vi.bmiHeader.biCompression = BI_RGB;
        }
        // The image size is computed from the header filled above, so width, height, bit count and
        // compression must be set before it.
        vi.bmiHeader.biSizeImage = static_cast<uint32_t>(GetImageSize(&vi.bmiHeader));
        mt.lSampleSize = vi.bmiHeader.biSizeImage;
    }
    else if (s.kind == MajorType::Audio)
    {
        mt.majortype = MajorType::Audio;
        mt.formattype = FormatType::WaveFormat;
        // Only channel count and rate are filled here. The other wave format fields keep their
        // defaults.
        mt.audio.nChannels = s.channels;
        mt.audio.nSamplesPerSec = s.rate;
    }
    else
    {
        mt.majortype = MajorType::Stream;
    }
    return mt;
}
} // namespace media
