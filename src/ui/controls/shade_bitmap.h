// CShadeBitmap: one device-independent bitmap in memory, laid out as a
// Windows bitmap is: the 40-byte little-endian information header, the
// palette (blue, green, red, 0 per entry) and the pixel rows bottom-up, each
// row padded to 4 bytes. The shaded button builds its faces in it; the
// colour-model conversions (red-green-blue <-> hue-saturation-luminance on a
// 0..240 scale) and the bitmap file writer come with it. Plain C++: drawing
// goes through shade_bitmap_image.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A palette colour: blue, green, red, 0. A hue-saturation-luminance colour
// travels in it as luminance (blue), saturation (green), hue (red).
struct RGBQUAD
{
    uint8_t rgbBlue = 0;
    uint8_t rgbGreen = 0;
    uint8_t rgbRed = 0;
    uint8_t rgbReserved = 0;
    bool operator==(const RGBQUAD&) const = default;
};

// A colour value 0x00BBGGRR: red in the low byte.
using COLORREF = uint32_t;
constexpr COLORREF MakeColorRef(int red, int green, int blue)
{
    return static_cast<COLORREF>((red & 0xFF) | (green & 0xFF) << 8 | (blue & 0xFF) << 16);
}
constexpr int RedOf(COLORREF c) { return c & 0xFF; }
constexpr int GreenOf(COLORREF c) { return (c >> 8) & 0xFF; }
constexpr int BlueOf(COLORREF c) { return (c >> 16) & 0xFF; }

class CShadeBitmap
{
public:
    static constexpr uint32_t kHeaderSize = 40;

    CShadeBitmap() = default;

    // Frees the old bitmap and makes one of width x height pixels; the depth
    // becomes 1 below 2, 4 below 5, 24 above 8, else 8. Palette and pixels are
    // left zero. Null, without a bitmap, for a width or height of 0 or less or
    // a size past the header's 32-bit fields.
    uint8_t* Create(int32_t width, int32_t height, int bitsPerPixel);
    // Header + palette + pixel rows, in bytes.
    uint32_t GetSize() const;
    uint32_t PaletteSize() const { return m_nPaletteEntries * 4u; }
    // The first pixel row (the bottom line); null without a bitmap.
    uint8_t* Bits();
    const uint8_t* Bits() const;
    // The whole block: header, palette, rows.
    const uint8_t* Block() const { return m_Block.empty() ? nullptr : m_Block.data(); }
    bool IsValid() const { return !m_Block.empty(); }
    bool HasStandardHeader() const;

    int32_t Width() const { return m_nWidth; }
    int32_t Height() const { return m_nHeight; }
    int BitsPerPixel() const { return m_nBitsPerPixel; }
    uint32_t LineWidth() const { return m_nLineWidth; }
    uint16_t PaletteEntries() const { return m_nPaletteEntries; }
    uint32_t ImageSize() const { return m_nLineWidth * static_cast<uint32_t>(m_nHeight); }

    void SetPaletteIndex(int index, int red, int green, int blue);
    void SetPaletteColor(int index, RGBQUAD colour);
    void SetPaletteColor(int index, COLORREF colour);
    // All zero without a palette or for an index past it.
    RGBQUAD GetPaletteColor(int index) const;

    // Pixel access by palette index, for 8-bit bitmaps (one byte a pixel);
    // (x, y) counted from the top left. Outside the bitmap: 0, nothing written.
    uint8_t GetPixelIndex(int32_t x, int32_t y) const;
    void SetPixelIndex(int32_t x, int32_t y, uint8_t index);
    // 24-bit: the pixel's own colour; 8-bit: its palette entry's.
    RGBQUAD GetPixelColor(int32_t x, int32_t y) const;
    // 24-bit: writes the colour; 8-bit: the nearest palette entry.
    void SetPixelColor(int32_t x, int32_t y, RGBQUAD colour);
    void SetPixelColor(int32_t x, int32_t y, COLORREF colour);
    // The palette entry closest to the colour (sum of squared differences),
    // the lowest index winning a tie; 0 without a palette.
    uint8_t GetNearestIndex(RGBQUAD colour) const;

    static RGBQUAD RGBtoHSL(RGBQUAD colour);
    static RGBQUAD HSLtoRGB(RGBQUAD hsl);
    // From a COLORREF whose red, green and blue bytes hold hue, saturation and luminance.
    static RGBQUAD HSLtoRGB(COLORREF hsl);
    static uint8_t HueToRGB(int lo, int hi, int hue);
    static RGBQUAD RGBtoRGBQUAD(COLORREF colour);
    static COLORREF RGBQUADtoRGB(RGBQUAD colour);

    // Entry i becomes grey i; entry 0 black, the last white.
    void SetGrayPalette();
    // Every entry moves toward the colour by the percent (above 100 counts as 100).
    void BlendPalette(COLORREF colour, int percent);
    // A copy of the other bitmap (nothing when it has none).
    void Clone(const CShadeBitmap& other);
    // Every byte of the pixel rows set to the value.
    void Clear(uint8_t value);

    // Writes a bitmap file into an existing file (never creates one); false
    // when the name is empty, there is no bitmap, or the open or a write fails.
    bool SaveToFile(const std::string& fileName) const;

private:
    uint8_t* Row(int32_t y); // y from the top
    const uint8_t* Row(int32_t y) const;
    bool Inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < m_nWidth && y < m_nHeight; }
    uint8_t* PaletteEntry(int index);

    std::vector<uint8_t> m_Block;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    int m_nBitsPerPixel = 0;
    uint32_t m_nLineWidth = 0;
    uint16_t m_nPaletteEntries = 0;
};
