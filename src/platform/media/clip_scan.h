// Looks into a clip file before a graph is built from it: its container, its
// streams in the container's order and its duration. The scan is bounded in
// time, so a file that hangs a demuxer cannot hang the caller.
#pragma once

#include "platform/media/media_types.h"

#include <string>
#include <vector>

namespace media
{
struct StreamInfo
{
    MajorType kind = MajorType::None; // Video, Audio, or Stream for anything else
    int32_t width = 0;
    int32_t height = 0;
    int32_t fpsNum = 0;
    int32_t fpsDen = 1;
    int32_t channels = 0;
    int32_t rate = 0;
    std::string caps;
};

struct ClipInfo
{
    std::string container;   // caps name of the container, "" for an elementary stream
    int64_t duration = -1;   // 100-nanosecond units, -1 unknown
    // Time stamp of the clip's first picture in the stream's own time line
    // (100-nanosecond units), -1 when not measured. When it is known the
    // graph counts positions from that picture and plays from it.
    int64_t startTime = -1;
    bool seekable = false;
    std::vector<StreamInfo> streams;
};

// Scans a native path. False with a reason when the file is not media GStreamer can play.
bool ScanClip(const std::string& path, ClipInfo& info, std::string& reason, int timeoutMs = 10000);

// The media type of one scanned stream, as the media detector reports it.
MediaType MediaTypeOf(const StreamInfo& stream);
} // namespace media
