// Media types as the engine reads and writes them: a major type, a subtype,
// and for video a format block with a bitmap header.
#pragma once

#include <cstdint>
#include <string>

namespace media
{
enum class MajorType
{
    None,
    Video,
    Audio,
    Stream, // a container or elementary stream not yet split or decoded
};

enum class FormatType
{
    None,
    VideoInfo,  // format block holds a VideoInfoHeader
    VideoInfo2, // the same header, second generation
    WaveFormat,
};

struct Rect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
};

// Fourcc of a compression, as four characters packed little-endian.
constexpr uint32_t MakeFourcc(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}
constexpr uint32_t BI_RGB = 0;

struct BitmapInfoHeader
{
    uint32_t biSize = 40;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 0;
    uint32_t biCompression = BI_RGB;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};

struct VideoInfoHeader
{
    Rect rcSource;
    Rect rcTarget;
    uint32_t dwBitRate = 0;
    int64_t AvgTimePerFrame = 0; // 100-nanosecond units
    BitmapInfoHeader bmiHeader;
};

struct WaveFormat
{
    int32_t nChannels = 0;
    int32_t nSamplesPerSec = 0;
};

// Subtypes the layer names; a decoded or compressed stream keeps its
// GStreamer caps name in `strCaps`.
enum class SubType
{
    Unknown,
    RGB32,
};

struct MediaType
{
    MajorType majortype = MajorType::None;
    SubType subtype = SubType::Unknown;
    FormatType formattype = FormatType::None;
    int64_t lSampleSize = 0;
    VideoInfoHeader video; // valid for FormatType::VideoInfo and VideoInfo2
    WaveFormat audio;      // valid for FormatType::WaveFormat
    std::string strCaps;   // the stream's caps as GStreamer describes them
};

// The bitmap header inside a video media type; none for another format or no type.
BitmapInfoHeader* GetBitmapInfoHeader(MediaType* pmt);
const BitmapInfoHeader* GetBitmapInfoHeader(const MediaType* pmt);
// Average frame duration in 100-nanosecond units; 0 for no video type.
int64_t GetAvgTimePerFrame(const MediaType* pmt);
// Bytes of one frame for a bitmap header (packed 4:2:2 counts 16 bits a pixel).
int32_t GetImageSize(const BitmapInfoHeader* pbmi);
} // namespace media
