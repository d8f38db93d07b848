// Length probe of a media file through GStreamer's discoverer: duration and
// video frame rate as the container and its streams report them. MPEG
// program streams report estimates here; measure those by scanning instead.
#pragma once

#include <cstdint>
#include <string>

namespace media
{
struct MediaProbeInfo
{
    int64_t nDurationNs = 0;     // length in nanoseconds
    int32_t nFrameRateX1000 = 0; // first video stream's rate x 1000; 0 without video
};

// Probes the file at the path (a Windows-style name is translated first).
// False, with a one-line reason, when the file cannot be read or yields no
// duration. Bounded by timeoutSeconds.
bool ProbeMediaFile(const std::string& path, MediaProbeInfo& info, std::string& error,
                    int timeoutSeconds = 30);
} // namespace media
