#include "platform/media/media_probe.h"

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include "platform/fs/path_map.h"

namespace media
{
namespace
{
bool EnsureGstreamer(std::string& error)
{
    GError* err = nullptr;
    if (gst_is_initialized() || gst_init_check(nullptr, nullptr, &err))
        return true;
    error = std::string("GStreamer cannot start: ") + (err ? err->message : "unknown error");
    if (err)
        g_error_free(err);
    return false;
}

int32_t FirstVideoRateX1000(GstDiscovererInfo* info)
{
    GList* videos = gst_discoverer_info_get_video_streams(info);
    int32_t rate = 0;
    if (videos)
    {
        auto* v = GST_DISCOVERER_VIDEO_INFO(videos->data);
        const guint num = gst_discoverer_video_info_get_framerate_num(v);
        const guint den = gst_discoverer_video_info_get_framerate_denom(v);
        if (num > 0 && den > 0)
            rate = static_cast<int32_t>(int64_t(num) * 1000 / den);
    }
    gst_discoverer_stream_info_list_free(videos);
    return rate;
}
} // namespace

bool ProbeMediaFile(const std::string& path, MediaProbeInfo& info, std::string& error, int timeoutSeconds)
{
    info = MediaProbeInfo{};
    if (!EnsureGstreamer(error))
        return false;
    const std::string native = fsys::ToNativePath(path);
    if (native.empty())
    {
        error = "The file's drive or share is not mapped.";
        return false;
    }
    GError* err = nullptr;
    gchar* uri = gst_filename_to_uri(native.c_str(), &err);
    if (!uri)
    {
        error = std::string("Bad file name: ") + (err ? err->message : native.c_str());
        if (err)
            g_error_free(err);
        return false;
    }
    GstDiscoverer* discoverer = gst_discoverer_new(GstClockTime(timeoutSeconds) * GST_SECOND, &err);
    if (!discoverer)
    {
        error = std::string("Cannot create a media detector: ") + (err ? err->message : "unknown error");
        if (err)
            g_error_free(err);
        g_free(uri);
        return false;
    }
    GstDiscovererInfo* di = gst_discoverer_discover_uri(discoverer, uri, &err);
    bool ok = false;
    const GstDiscovererResult result = di ? gst_discoverer_info_get_result(di) : GST_DISCOVERER_ERROR;
    if (result == GST_DISCOVERER_OK)
    {
        const GstClockTime duration = gst_discoverer_info_get_duration(di);
        if (GST_CLOCK_TIME_IS_VALID(duration) && duration > 0)
        {
            info.nDurationNs = static_cast<int64_t>(duration);
            info.nFrameRateX1000 = FirstVideoRateX1000(di);
            ok = true;
        }
        else
            error = "The file reports no duration.";
    }
    else if (result == GST_DISCOVERER_TIMEOUT)
        error = "Probing the file timed out.";
    else if (result == GST_DISCOVERER_MISSING_PLUGINS)
        error = "No decoder for this file.";
    else
        error = std::string("Cannot read the file: ") + (err ? err->message : "unknown error");
    if (err)
        g_error_free(err);
    if (di)
        gst_discoverer_info_unref(di);
    g_object_unref(discoverer);
    g_free(uri);
    return ok;
}
} // namespace media
