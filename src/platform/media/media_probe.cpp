/*
 * Maps the path to a native one, then scans it with ScanClip under a millisecond time-out. The
 * clip's duration and the first video stream with a valid rate are copied into MediaProbeInfo.
 */
#include "platform/media/media_probe.h"

#include "platform/fs/path_map.h"
#include "platform/media/clip_scan.h"

namespace media
{
bool ProbeMediaFile(const std::string& path, MediaProbeInfo& info, std::string& error, int timeoutSeconds)
{
    // Cleared first so that every failure path leaves zeros behind.
    info = MediaProbeInfo{};
    const std::string native = fsys::ToNativePath(path);
    if (native.empty())
    {
        error = "The file's drive or share is not mapped.";
        return false;
    }
    ClipInfo clip;
    std::string reason;
    if (!ScanClip(native, clip, reason, timeoutSeconds * 1000))
    {
        error = "Cannot read the file: " + reason;
        return false;
    }
    if (clip.duration <= 0)
    {
        error = "The file reports no duration.";
        return false;
    }
    // clip.duration is in 100-nanosecond units, so x100 gives nanoseconds: 2 s is 20,000,000
    // units, which becomes 2,000,000,000 ns.
    info.nDurationNs = clip.duration * 100;
    for (const StreamInfo& s : clip.streams)
        if (s.kind == MajorType::Video && s.fpsNum > 0 && s.fpsDen > 0)
        {
            // The multiply is done in 64 bits and the division truncates, so 30000/1001 gives
            // 29970.
            info.nFrameRateX1000 = static_cast<int32_t>(int64_t(s.fpsNum) * 1000 / s.fpsDen);
            break;
        }
    return true;
}
} // namespace media
