// The MJPEG compressor: raw video in, JPEG pictures out, with the video
// compression interface the capture recipe asks (capabilities and quality
// from 0.0 to 1.0).
#pragma once

#include "platform/media/filter.h"

namespace media
{
constexpr long CompressionCaps_CanQuality = 0x01;

class MjpegCompressorFilter : public Filter
{
public:
    // Hook "CreateMjpegCompressor".
    static HResult Create(Ref<MjpegCompressorFilter>& out);
    // Hook "GetCompressionInfo"; only the capability flags are answered.
    HResult GetInfo(long* pCapabilities);
    // Hook "SetQuality"; quality 0.0 to 1.0.
    HResult put_Quality(double quality);
    int Quality() const;

private:
    MjpegCompressorFilter();

    GstElement* m_pEncoder;
};

using IAMVideoCompression = MjpegCompressorFilter;
} // namespace media
