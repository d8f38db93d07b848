// The media detector: reads a clip's streams without building a play graph.
#pragma once

#include "platform/media/clip_scan.h"
#include "platform/media/media_result.h"
#include "platform/media/ref_counted.h"

namespace media
{
class MediaDetector : public RefCounted
{
public:
    // Hook "CreateMediaDet".
    static HResult Create(Ref<MediaDetector>& out);

    HResult PutFilename(const std::string& path); // scans the file
    // The same with a scan of the file made before (the clip is not scanned again).
    HResult PutFilename(const std::string& path, const ClipInfo& info);
    HResult GetOutputStreams(int32_t* pCount) const;
    HResult PutCurrentStream(int32_t index);
    // Media type of the current stream (hook "GetStreamMediaType").
    HResult GetStreamMediaType(MediaType* pType) const;

private:
    MediaDetector() = default;
    bool m_bScanned = false;
    ClipInfo m_Info;
    int32_t m_nStream = 0;
};
} // namespace media
