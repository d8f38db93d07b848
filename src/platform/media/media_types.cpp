/*
 * Helpers that reach into a MediaType's video format block; each returns 0 or null when there is
 * no type or it is not a video format.
 */
#include "platform/media/media_types.h"

#include <cstdlib>

namespace media
{
BitmapInfoHeader* GetBitmapInfoHeader(MediaType* pmt)
{
    if (!pmt)
        return nullptr;
    if (pmt->formattype == FormatType::VideoInfo || pmt->formattype == FormatType::VideoInfo2)
        return &pmt->video.bmiHeader;
    return nullptr;
}

const BitmapInfoHeader* GetBitmapInfoHeader(const MediaType* pmt)
{
    // The const overload reuses the mutable one, which only takes an address and writes nothing.
    return GetBitmapInfoHeader(const_cast<MediaType*>(pmt));
}

int64_t GetAvgTimePerFrame(const MediaType* pmt)
{
    if (!GetBitmapInfoHeader(pmt))
        return 0;
    return pmt->video.AvgTimePerFrame;
}

int32_t GetImageSize(const BitmapInfoHeader* pbmi)
{
    if (!pbmi)
        return 0;
    // A negative height (a top-down bitmap) counts by its magnitude.
    const int32_t height = std::abs(pbmi->biHeight);
    if (pbmi->biCompression == MakeFourcc('Y', 'U', 'Y', '2') || pbmi->biCompression == MakeFourcc('U', 'Y', 'V', 'Y'))
        return height * pbmi->biWidth * 16 / 8;
    return height * pbmi->biWidth * pbmi->biBitCount / 8;
}
} // namespace media
