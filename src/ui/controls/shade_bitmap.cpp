/*
 * Keeps a whole bitmap (information header, palette, pixel rows) in one byte vector, so the block
 * can be drawn or written to a file as it is. Create is the only method that gives the block a
 * size, and the pixel, palette and file methods check for an empty block first, doing nothing or
 * returning zero or null without one. Create caches the width, height, depth, row stride and
 * palette count in members that the offset arithmetic uses, while Bits reads the header length
 * back from the block itself. Colour setters go through the palette for indexed depths and write
 * bytes directly for 24 bits; the static colour-model helpers hold no state.
 */
#include "ui/controls/shade_bitmap.h"

#include "platform/fs/file.h"
#include "platform/fs/file_truncate.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace
{
// Values are stored little-endian, low byte first, as the header fields require.
void Put16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

constexpr uint32_t kFileHeaderSize = 14;
} // namespace

uint8_t* CShadeBitmap::Create(int32_t width, int32_t height, int bitsPerPixel)
{
    // Everything is reset before the arguments are checked, so every failed Create leaves an empty
    // bitmap with all sizes 0.
    m_Block.clear();
    m_Block.shrink_to_fit();
    m_nWidth = m_nHeight = 0;
    m_nBitsPerPixel = 0;
    m_nLineWidth = 0;
    m_nPaletteEntries = 0;
    if (width <= 0 || height <= 0)
        return nullptr;
    // 0 or less and 1 give 1 bit; 2 to 4 give 4; 5 to 8 give 8; 9 and above give 24.
    const int bits = bitsPerPixel < 2 ? 1 : bitsPerPixel < 5 ? 4 : bitsPerPixel > 8 ? 24 : 8;
    // Rows round up to whole 32-bit words: 10 pixels at 4 bits need 40 bits, (40 + 31) / 32 = 2
    // words, 8 bytes; at 24 bits, 240 bits make 8 words, 32 bytes, 2 of them padding. 64-bit
    // arithmetic keeps large sizes from wrapping before the check below.
    const uint64_t lineWidth = (static_cast<uint64_t>(bits) * width + 31) / 32 * 4;
    const uint16_t entries = bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
    const uint64_t imageSize = lineWidth * static_cast<uint64_t>(height);
    // Header, 4 bytes per palette entry, then the rows: an 8-bit 10 x 10 bitmap has 12-byte rows
    // and totals 40 + 1024 + 120 = 1184 bytes.
    const uint64_t total = kHeaderSize + entries * 4ull + imageSize;
    // The header and the file header hold the sizes in 32 bits.
    if (total + kFileHeaderSize > UINT32_MAX)
        return nullptr;
    try
    {
        // assign fills with zeros, which gives the black palette and zero pixels; an allocation
        // failure returns null with the members already cleared.
        m_Block.assign(total, 0);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
    m_nWidth = width;
    m_nHeight = height;
    m_nBitsPerPixel = bits;
    m_nLineWidth = static_cast<uint32_t>(lineWidth);
    m_nPaletteEntries = entries;

    // Header fields at fixed offsets: header length, width, a positive height (rows stored
    // bottom-up), one plane, bit count, compression 0 and image size.
    uint8_t* h = m_Block.data();
    Put32(h + 0, kHeaderSize);
    Put32(h + 4, static_cast<uint32_t>(width));
    Put32(h + 8, static_cast<uint32_t>(height));
    Put16(h + 12, 1);
    Put16(h + 14, static_cast<uint32_t>(bits));
    Put32(h + 16, 0);
    Put32(h + 20, static_cast<uint32_t>(imageSize));
    // Resolution and colour counts stay 0.
    return m_Block.data();
}

uint32_t CShadeBitmap::GetSize() const { return kHeaderSize + PaletteSize() + ImageSize(); }

const uint8_t* CShadeBitmap::Bits() const
{
    if (m_Block.empty())
        return nullptr;
    // The rows start after the header length recorded in the block, followed by the palette.
    return m_Block.data() + Get32(m_Block.data()) + PaletteSize();
}

uint8_t* CShadeBitmap::Bits() { return const_cast<uint8_t*>(std::as_const(*this).Bits()); }

bool CShadeBitmap::HasStandardHeader() const { return !m_Block.empty() && Get32(m_Block.data()) == kHeaderSize; }

const uint8_t* CShadeBitmap::Row(int32_t y) const
{
    // y counts from the top while rows are stored bottom-up, so y 0 of a 10-line bitmap is stored
    // row 9; there is no range check here, and callers test Inside first.
    return Bits() + static_cast<size_t>(m_nHeight - y - 1) * m_nLineWidth;
}

uint8_t* CShadeBitmap::Row(int32_t y) { return const_cast<uint8_t*>(std::as_const(*this).Row(y)); }

uint8_t* CShadeBitmap::PaletteEntry(int index)
{
    if (m_Block.empty() || index < 0 || index >= m_nPaletteEntries)
        return nullptr;
    // Entries follow the 40-byte header at four bytes each, so entry 3 starts at byte 52.
    return m_Block.data() + kHeaderSize + 4 * index;
}

void CShadeBitmap::SetPaletteIndex(int index, int red, int green, int blue)
{
    if (uint8_t* e = PaletteEntry(index))
    {
        // Stored blue, green, red, 0, the same order as RGBQUAD's members.
        e[0] = static_cast<uint8_t>(blue);
        e[1] = static_cast<uint8_t>(green);
        e[2] = static_cast<uint8_t>(red);
        e[3] = 0;
    }
}

void CShadeBitmap::SetPaletteColor(int index, RGBQUAD c) { SetPaletteIndex(index, c.rgbRed, c.rgbGreen, c.rgbBlue); }

void CShadeBitmap::SetPaletteColor(int index, COLORREF c) { SetPaletteIndex(index, RedOf(c), GreenOf(c), BlueOf(c)); }

RGBQUAD CShadeBitmap::GetPaletteColor(int index) const
{
    // PaletteEntry is non-const; here the entry is only read.
    const uint8_t* e = const_cast<CShadeBitmap*>(this)->PaletteEntry(index);
    if (!e)
        return {};
    return {e[0], e[1], e[2], 0};
}

uint8_t CShadeBitmap::GetPixelIndex(int32_t x, int32_t y) const
{
    // Only 8-bit bitmaps hold one byte per pixel; other depths and positions outside the bitmap
    // read as index 0.
    if (m_nBitsPerPixel != 8 || m_Block.empty() || !Inside(x, y))
        return 0;
    return Row(y)[x];
}

void CShadeBitmap::SetPixelIndex(int32_t x, int32_t y, uint8_t index)
{
    if (m_nBitsPerPixel == 8 && !m_Block.empty() && Inside(x, y))
        Row(y)[x] = index;
}

RGBQUAD CShadeBitmap::GetPixelColor(int32_t x, int32_t y) const
{
    if (m_Block.empty() || !Inside(x, y))
        return {};
    if (m_nBitsPerPixel == 24)
    {
        // Three bytes per pixel, blue first, so pixel 5 starts at byte 15 of its row.
        const uint8_t* p = Row(y) + 3 * static_cast<size_t>(x);
        return {p[0], p[1], p[2], 0};
    }
    return GetPaletteColor(GetPixelIndex(x, y));
}

void CShadeBitmap::SetPixelColor(int32_t x, int32_t y, RGBQUAD c)
{
    if (m_Block.empty() || !Inside(x, y))
        return;
    if (m_nBitsPerPixel == 24)
    {
        uint8_t* p = Row(y) + 3 * static_cast<size_t>(x);
        p[0] = c.rgbBlue;
        p[1] = c.rgbGreen;
        p[2] = c.rgbRed;
    }
    else
        SetPixelIndex(x, y, GetNearestIndex(c));
}

void CShadeBitmap::SetPixelColor(int32_t x, int32_t y, COLORREF c) { SetPixelColor(x, y, RGBtoRGBQUAD(c)); }

uint8_t CShadeBitmap::GetNearestIndex(RGBQUAD c) const
{
    if (m_Block.empty() || m_nPaletteEntries == 0)
        return 0;
    int best = 0;
    long bestDistance = 200000; // above every possible distance (3 x 255^2)
    for (int i = 0; i < m_nPaletteEntries; ++i)
    {
        const RGBQUAD e = GetPaletteColor(i);
        const long db = e.rgbBlue - c.rgbBlue, dg = e.rgbGreen - c.rgbGreen, dr = e.rgbRed - c.rgbRed;
        const long distance = db * db + dg * dg + dr * dr;
        // An exact match ends the search at once; otherwise the strict less-than keeps the first
        // of equally close entries.
        if (distance == 0)
            return static_cast<uint8_t>(i);
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = i;
        }
    }
    return static_cast<uint8_t>(best);
}

RGBQUAD CShadeBitmap::RGBtoHSL(RGBQUAD c)
{
    const int r = c.rgbRed, g = c.rgbGreen, b = c.rgbBlue;
    const int max = std::max({r, g, b}), min = std::min({r, g, b});
    // Luminance on 0..240, rounded: white (max and min 255) gives (510 x 240 + 255) / 510 = 240,
    // and pure red gives 120.
    const int l = ((max + min) * 240 + 255) / 510;
    // A grey keeps saturation 0 and hue 160.
    int s = 0, h = 160;
    if (max != min)
    {
        const int d = max - min;
        // The divisor is max + min for the darker half and its complement for the lighter half, so
        // pure red (d 255, t 255) gets saturation (255 x 240 + 127) / 255 = 240.
        const int t = l <= 120 ? max + min : 510 - max - min;
        s = (d * 240 + t / 2) / t;
        // Each value is that channel's distance below the maximum, scaled to 0..40, a sixth of the
        // hue circle.
        const int rd = ((max - r) * 40 + d / 2) / d, gd = ((max - g) * 40 + d / 2) / d,
                  bd = ((max - b) * 40 + d / 2) / d;
        // Hue counts red at 0, green at 80 and blue at 160; pure red gives bd - gd = 40 - 40 = 0,
        // and the wraps below bring any result back into 0..240.
        h = r == max ? bd - gd : g == max ? 80 + rd - bd : 160 + gd - rd;
        if (h < 0)
            h += 240;
        if (h > 240)
            h -= 240;
    }
    // Packed as luminance in blue, saturation in green and hue in red.
    return {static_cast<uint8_t>(l), static_cast<uint8_t>(s), static_cast<uint8_t>(h), 0};
}

uint8_t CShadeBitmap::HueToRGB(int lo, int hi, int hue)
{
    if (hue < 0)
        hue += 240;
    if (hue > 240)
        hue -= 240;
    // On 0..240 the channel rises from lo to hi over 0..40, stays hi until 120, falls over
    // 120..160 and stays lo after that.
    if (hue < 40)
        return static_cast<uint8_t>(lo + ((hi - lo) * hue + 20) / 40);
    if (hue < 120)
        return static_cast<uint8_t>(hi);
    if (hue < 160)
        return static_cast<uint8_t>(lo + ((hi - lo) * (160 - hue) + 20) / 40);
    return static_cast<uint8_t>(lo);
}

RGBQUAD CShadeBitmap::HSLtoRGB(RGBQUAD hsl)
{
    const int h = hsl.rgbRed, s = hsl.rgbGreen, l = hsl.rgbBlue;
    if (s == 0)
    {
        // A grey scales luminance back to 0..255: 240 gives 240 x 255 / 240 = 255.
        const uint8_t v = static_cast<uint8_t>(l * 255 / 240);
        return {v, v, v, 0};
    }
    // m2 and m1 are the channel maximum and minimum on the 0..240 scale; hue 0, saturation 240 and
    // luminance 120 give m2 = (120 x 480 + 120) / 240 = 240 and m1 = 0.
    const int m2 = l <= 120 ? (l * (240 + s) + 120) / 240 : l + s - (l * s + 120) / 240;
    const int m1 = 2 * l - m2;
    auto channel = [&](int hue) { return static_cast<uint8_t>((HueToRGB(m1, m2, hue) * 255 + 120) / 240); };
    // Red reads the hue 80 ahead and blue 80 behind: for hue 0, red reads 80 (hi, which rounds to
    // 255), green reads 0 (lo) and blue reads -80, wrapped to 160 (lo), giving pure red.
    return {channel(h - 80), channel(h), channel(h + 80), 0};
}

RGBQUAD CShadeBitmap::HSLtoRGB(COLORREF hsl) { return HSLtoRGB(RGBtoRGBQUAD(hsl)); }

RGBQUAD CShadeBitmap::RGBtoRGBQUAD(COLORREF c)
{
    // The COLORREF keeps red in its low byte; the RGBQUAD takes the bytes in blue, green, red
    // order.
    return {static_cast<uint8_t>(BlueOf(c)), static_cast<uint8_t>(GreenOf(c)), static_cast<uint8_t>(RedOf(c)), 0};
}

COLORREF CShadeBitmap::RGBQUADtoRGB(RGBQUAD c) { return MakeColorRef(c.rgbRed, c.rgbGreen, c.rgbBlue); }

void CShadeBitmap::SetGrayPalette()
{
    if (m_Block.empty() || m_nPaletteEntries == 0)
        return;
    for (int i = 0; i < m_nPaletteEntries; ++i)
        SetPaletteIndex(i, i, i, i);
    // The loop sets grey i for each index, so a 256-entry palette becomes a full ramp; the two
    // calls fix black at the first entry and white at the last.
    SetPaletteIndex(0, 0, 0, 0);
    SetPaletteIndex(m_nPaletteEntries - 1, 255, 255, 255);
}

void CShadeBitmap::BlendPalette(COLORREF colour, int percent)
{
    if (m_Block.empty() || m_nPaletteEntries == 0)
        return;
    percent = std::min(percent, 100);
    // The blend is linear and truncated: an entry of 200 moved toward 0 by 25 percent gives (200 x
    // 75) / 100 = 150.
    auto blend = [percent](int entry, int target) { return (entry * (100 - percent) + target * percent) / 100; };
    for (int i = 0; i < m_nPaletteEntries; ++i)
    {
        const RGBQUAD e = GetPaletteColor(i);
        SetPaletteIndex(i, blend(e.rgbRed, RedOf(colour)), blend(e.rgbGreen, GreenOf(colour)),
                        blend(e.rgbBlue, BlueOf(colour)));
    }
}

void CShadeBitmap::Clone(const CShadeBitmap& other)
{
    if (this == &other)
        return;
    // When the other has no bitmap, its width of 0 makes Create return null and leaves this one
    // empty; otherwise both blocks have the same size and the bytes are copied over.
    if (Create(other.m_nWidth, other.m_nHeight, other.m_nBitsPerPixel))
        std::memcpy(m_Block.data(), other.m_Block.data(), GetSize());
}

void CShadeBitmap::Clear(uint8_t value)
{
    if (!m_Block.empty())
        std::memset(Bits(), value, ImageSize());
}

bool CShadeBitmap::SaveToFile(const std::string& fileName) const
{
    if (fileName.empty() || m_Block.empty())
        return false;
    fsys::File file;
    // An existing file only: it is never created here.
    if (!file.Open(fileName, fsys::modeReadWrite | fsys::shareExclusive | fsys::typeBinary))
        return false;
    // The 14-byte file header is "BM", the file size at byte 2 and the offset of the pixel rows at
    // byte 10; for an 8-bit bitmap that offset is 40 + 1024 + 14 = 1078.
    uint8_t header[kFileHeaderSize] = {'B', 'M'};
    Put32(header + 2, GetSize() + kFileHeaderSize);
    Put32(header + 10, Get32(m_Block.data()) + PaletteSize() + kFileHeaderSize);
    // The file is cut to zero length first so no bytes of a longer old file remain; && stops at
    // the first failure, and Close runs either way.
    const bool written = fsys::TruncateFile(fileName, 0) && file.Write(header, sizeof header) &&
                         file.Write(m_Block.data(), GetSize());
    const bool closed = file.Close();
    return written && closed;
}
