// The shade bitmap's byte layout, palette and colour conversions, its file,
// and the faces the shaded button builds in it.
#include "support/temp_dir.h"
#include "ui/controls/shade_bitmap.h"
#include "ui/controls/shade_bitmap_image.h"
#include "ui/controls/shade_faces.h"

#include <QImage>
#include <filesystem>
#include <gtest/gtest.h>

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace
{
// The header is read as little-endian bytes. p[3] is widened before the shift by 24 so the top bit
// does not land in a signed int.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// An RGBQUAD stores blue, green, red, then a reserved byte.
RGBQUAD Rgb(int r, int g, int b) { return {uint8_t(b), uint8_t(g), uint8_t(r), 0}; }
} // namespace

TEST(ShadeBitmap, CreateLaysOutHeaderPaletteAndRows)
{
    struct Case
    {
        int w, h, bppAsked, bpp;
        uint32_t line;
        uint16_t entries;
        uint32_t size;
    };
    // Rows round up to 4 bytes: 10 px at 8 bpp is 10 → 12, at 4 bpp 5 → 8, at 24 bpp 30 → 32, at 1
    // bpp 2 → 4. Depths round up (3 → 4, 16 → 24, 0 → 1). Size is 40 + line·height + 4·entries,
    // e.g. 40 + 48 + 1024.
    const Case cases[] = {
        {10, 4, 8, 8, 12, 256, 40 + 48 + 1024},
        {10, 4, 3, 4, 8, 16, 40 + 32 + 64},
        {10, 4, 16, 24, 32, 0, 40 + 128},
        {10, 4, 0, 1, 4, 2, 40 + 16 + 8},
        {1, 1, 8, 8, 4, 256, 40 + 4 + 1024},
    };
    for (const Case& c : cases)
    {
        CShadeBitmap b;
        ASSERT_NE(b.Create(c.w, c.h, c.bppAsked), nullptr) << c.bppAsked;
        EXPECT_EQ(b.BitsPerPixel(), c.bpp);
        EXPECT_EQ(b.LineWidth(), c.line) << c.bppAsked;
        EXPECT_EQ(b.PaletteEntries(), c.entries);
        EXPECT_EQ(b.GetSize(), c.size) << c.bppAsked;
        // Checks the 40-byte header: width, height, one plane, the depth, no compression and the
        // image size, with the remaining four fields zero. The pixels follow the palette.
        const uint8_t* h = b.Block();
        EXPECT_EQ(Le32(h + 0), 40u);
        EXPECT_EQ(Le32(h + 4), uint32_t(c.w));
        EXPECT_EQ(Le32(h + 8), uint32_t(c.h));
        EXPECT_EQ(Le16(h + 12), 1);
        EXPECT_EQ(Le16(h + 14), c.bpp);
        EXPECT_EQ(Le32(h + 16), 0u);
        EXPECT_EQ(Le32(h + 20), c.line * c.h);
        for (int off = 24; off < 40; off += 4)
            EXPECT_EQ(Le32(h + off), 0u);
        EXPECT_EQ(b.Bits(), h + 40 + 4 * c.entries);
        EXPECT_TRUE(b.HasStandardHeader());
    }
    // Sizes of 0 or less, and sizes past the 32-bit fields, make no bitmap.
    for (auto [w, h] : {std::pair{0, 4}, {10, 0}, {-1, 4}, {10, -5}, {70000, 70000}})
    {
        CShadeBitmap b;
        // A valid bitmap exists first, so a failed Create must also drop it, leaving only the
        // 40-byte header and no bits.
        b.Create(2, 2, 8);
        EXPECT_EQ(b.Create(w, h, 24), nullptr) << w << "x" << h;
        EXPECT_FALSE(b.IsValid());
        EXPECT_EQ(b.Bits(), nullptr);
        EXPECT_FALSE(b.HasStandardHeader());
        EXPECT_EQ(b.GetSize(), 40u);
    }
}

TEST(ShadeBitmap, PixelsAndPaletteStayInsideTheBlock)
{
    CShadeBitmap b;
    b.Create(10, 4, 8);
    // Rows are stored bottom-up: with 12-byte rows, top row 0 of a 4-row bitmap starts at 3·12.
    b.Bits()[3 * 12] = 77; // the first byte of the last stored row is the top left pixel
    EXPECT_EQ(b.GetPixelIndex(0, 0), 77);
    b.SetPixelIndex(9, 3, 5); // bottom right: the first stored row
    EXPECT_EQ(b.Bits()[9], 5);
    // Coordinates outside 10×4 read as index 0, writes to them are ignored, and their colour is an
    // all-zero RGBQUAD. Palette indexes 256 and -1 are ignored the same way.
    for (auto [x, y] : {std::pair{10, 0}, {0, 4}, {-1, 0}, {0, -1}})
    {
        EXPECT_EQ(b.GetPixelIndex(x, y), 0);
        b.SetPixelIndex(x, y, 9);
        EXPECT_EQ(b.GetPixelColor(x, y), RGBQUAD{});
    }
    b.SetPaletteIndex(77, 1, 2, 3);
    EXPECT_EQ(b.GetPixelColor(0, 0), Rgb(1, 2, 3));
    b.SetPaletteIndex(256, 1, 2, 3);
    b.SetPaletteIndex(-1, 1, 2, 3);
    EXPECT_EQ(b.GetPaletteColor(256), RGBQUAD{});

    // Pixel indexes are for 8-bit bitmaps only: a 4-bit row holds two pixels a byte.
    CShadeBitmap four;
    four.Create(10, 1, 4);
    const std::vector<uint8_t> before(four.Block(), four.Block() + four.GetSize());
    // On a 4-bit bitmap SetPixelIndex changes no byte of the block, and GetPixelIndex reads 0.
    four.SetPixelIndex(9, 0, 0xFF);
    EXPECT_EQ(std::vector<uint8_t>(four.Block(), four.Block() + four.GetSize()), before);
    EXPECT_EQ(four.GetPixelIndex(0, 0), 0);

    CShadeBitmap rgb;
    // Three 24-bit pixels make 9 bytes, rounded to 12. Pixel x = 2 starts at byte 6 of the row,
    // blue first, so red lands at byte 8.
    rgb.Create(3, 2, 24);
    rgb.SetPixelColor(2, 0, MakeColorRef(10, 20, 30));
    EXPECT_EQ(rgb.GetPixelColor(2, 0), Rgb(10, 20, 30));
    const uint8_t* top = rgb.Bits() + rgb.LineWidth(); // stored row 1 is the top line
    EXPECT_EQ(top[6], 30);
    EXPECT_EQ(top[8], 10);
    EXPECT_EQ(rgb.GetNearestIndex(Rgb(1, 1, 1)), 0); // no palette
}

TEST(ShadeBitmap, NearestIndexGreyPaletteBlendAndClone)
{
    CShadeBitmap b;
    b.Create(2, 2, 8);
    // On 8 bits, grey entry i is (i, i, i).
    b.SetGrayPalette();
    EXPECT_EQ(b.GetPaletteColor(0), Rgb(0, 0, 0));
    EXPECT_EQ(b.GetPaletteColor(200), Rgb(200, 200, 200));
    EXPECT_EQ(b.GetPaletteColor(255), Rgb(255, 255, 255));
    b.SetPaletteColor(7, Rgb(9, 9, 250));
    b.SetPaletteColor(9, MakeColorRef(9, 9, 250));
    // The colour written at entry 7 is found at 7.
    EXPECT_EQ(b.GetNearestIndex(Rgb(9, 9, 250)), 7);
    // For grey g the distance is 2(100 − g)² + (104 − g)²: 11 at g = 101 and 12 at g = 102.
    EXPECT_EQ(b.GetNearestIndex(Rgb(100, 100, 104)), 101); // the grey with the least sum of squares
    // SetPixelColor stores the nearest palette index: grey 60 is off by 0, 1 and 1.
    b.SetPixelColor(1, 1, Rgb(60, 61, 59));
    EXPECT_EQ(b.GetPixelIndex(1, 1), 60);

    CShadeBitmap sixteen;
    sixteen.Create(2, 2, 4);
    sixteen.SetGrayPalette();
    // On 4 bits the grey palette gives entry 5 as (5, 5, 5) and entry 15 as white.
    EXPECT_EQ(sixteen.GetPaletteColor(5), Rgb(5, 5, 5));
    EXPECT_EQ(sixteen.GetPaletteColor(15), Rgb(255, 255, 255));

    CShadeBitmap c;
    // The clone holds its own copy of the block, so Clear(33) on it leaves the source's pixels at
    // 0.
    c.Clone(b);
    ASSERT_EQ(c.GetSize(), b.GetSize());
    EXPECT_EQ(0, std::memcmp(c.Block(), b.Block(), b.GetSize()));
    c.Clear(33);
    EXPECT_EQ(c.GetPixelIndex(1, 0), 33);
    EXPECT_EQ(b.GetPixelIndex(1, 0), 0);

    // A weight of 150 turns every tested entry into the blend colour itself. A weight of 50 moves
    // white half way to (100, 0, 0): 255 − 77.5 → 177 and 255 − 127.5 → 127, truncated.
    b.BlendPalette(MakeColorRef(10, 200, 30), 150);
    for (int i : {0, 7, 128, 255})
        EXPECT_EQ(b.GetPaletteColor(i), Rgb(10, 200, 30)) << i;
    c.BlendPalette(MakeColorRef(100, 0, 0), 50);
    EXPECT_EQ(c.GetPaletteColor(255), Rgb(177, 127, 127));
}

TEST(ShadeBitmap, HueSaturationLuminanceConversions)
{
    struct Case
    {
        RGBQUAD rgb;
        int h, s, l;
    };
    // The scale runs 0..240: red is hue 0, green 80 and blue 160. Greys get hue 160 and saturation
    // 0, and luminance runs from 0 for black to 240 for white.
    const Case cases[] = {
        {Rgb(255, 0, 0), 0, 240, 120},   {Rgb(255, 0, 128), 220, 240, 120}, {Rgb(255, 255, 255), 160, 0, 240},
        {Rgb(0, 0, 0), 160, 0, 0},       {Rgb(0, 255, 0), 80, 240, 120},    {Rgb(0, 0, 255), 160, 240, 120},
        {Rgb(128, 128, 128), 160, 0, 120}, {Rgb(64, 128, 192), 140, 120, 120},
    };
    for (const Case& c : cases)
    {
        const RGBQUAD hsl = CShadeBitmap::RGBtoHSL(c.rgb);
        EXPECT_EQ(hsl.rgbRed, c.h) << int(c.rgb.rgbRed) << "," << int(c.rgb.rgbGreen) << "," << int(c.rgb.rgbBlue);
        EXPECT_EQ(hsl.rgbGreen, c.s);
        EXPECT_EQ(hsl.rgbBlue, c.l);
    }
    EXPECT_EQ(CShadeBitmap::HSLtoRGB(CShadeBitmap::RGBtoHSL(Rgb(255, 255, 255))), Rgb(255, 255, 255));
    // Hue in the red byte, saturation in green, luminance in blue: hue 0 is red.
    EXPECT_EQ(CShadeBitmap::HSLtoRGB(Rgb(0, 240, 120)), Rgb(255, 0, 0));
    // A COLORREF holding the same three values converts the same way as the RGBQUAD form.
    EXPECT_EQ(CShadeBitmap::HSLtoRGB(MakeColorRef(0, 240, 120)), Rgb(255, 0, 0));
    EXPECT_EQ(CShadeBitmap::HSLtoRGB(MakeColorRef(80, 240, 120)), Rgb(0, 255, 0));
    EXPECT_EQ(CShadeBitmap::HueToRGB(0, 240, -40), 0);   // -40 + 240 = 200: lo
    // A hue of 20 and a hue of 140 both give 120, half way from 0 to 240.
    EXPECT_EQ(CShadeBitmap::HueToRGB(0, 240, 20), 120);
    EXPECT_EQ(CShadeBitmap::HueToRGB(0, 240, 140), 120);
    EXPECT_EQ(CShadeBitmap::RGBQUADtoRGB(Rgb(1, 2, 3)), MakeColorRef(1, 2, 3));
    // A COLORREF keeps red in its lowest byte.
    EXPECT_EQ(MakeColorRef(1, 2, 3), 0x030201u);
}

TEST(ShadeBitmap, FileIsWrittenOnlyIntoAnExistingFileAndLoadsAsABitmap)
{
    TempDir dir;
    CShadeBitmap b;
    b.Create(10, 4, 8);
    b.SetGrayPalette();
    b.SetPaletteIndex(200, 255, 0, 0);
    b.Clear(0);
    b.SetPixelIndex(0, 0, 200);
    b.SetPixelIndex(9, 3, 255);

    // Saving needs an existing file: a missing path fails and is not created, and so do an empty
    // name and an empty bitmap.
    EXPECT_FALSE(b.SaveToFile(dir / "missing.bmp"));
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.bmp"));
    EXPECT_FALSE(b.SaveToFile(""));
    EXPECT_FALSE(CShadeBitmap().SaveToFile(dir / "missing.bmp"));

    // The 5000-byte file is overwritten and cut to the 14-byte file header plus the block.
    WriteFile(dir / "face.bmp", std::string(5000, 'x'));
    ASSERT_TRUE(b.SaveToFile(dir / "face.bmp"));
    const std::string file = ReadFile(dir / "face.bmp");
    ASSERT_EQ(file.size(), 14u + b.GetSize());
    const auto* p = reinterpret_cast<const uint8_t*>(file.data());
    EXPECT_EQ(file.substr(0, 2), "BM");
    EXPECT_EQ(Le32(p + 2), 14u + b.GetSize());
    EXPECT_EQ(Le32(p + 6), 0u);
    // Pixels start at 14 + 40 + 1024 = 1078, after both headers and the 256-entry palette.
    EXPECT_EQ(Le32(p + 10), 1078u);
    EXPECT_EQ(0, std::memcmp(p + 14, b.Block(), b.GetSize()));

    QImage loaded(QString::fromStdString(dir / "face.bmp"));
    ASSERT_FALSE(loaded.isNull());
    EXPECT_EQ(loaded.size(), QSize(10, 4));
    // Qt reads index 200 (set to red) at top left, 255 (white) at bottom right and 0 (black)
    // elsewhere. ShadeBitmapImage must match that image as indexed 8-bit with its own colour
    // table.
    EXPECT_EQ(QColor(loaded.pixel(0, 0)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(loaded.pixel(9, 3)), QColor(255, 255, 255));
    EXPECT_EQ(QColor(loaded.pixel(5, 2)), QColor(0, 0, 0));
    EXPECT_EQ(ShadeBitmapImage(b), loaded.convertToFormat(QImage::Format_Indexed8, ShadeBitmapImage(b).colorTable()));

    // A write that fails is reported.
    EXPECT_FALSE(b.SaveToFile("/dev/full"));
}

TEST(ShadeFaces, RandomSequenceIsFixed)
{
    CShadeRandom r;
    // A fresh generator always starts with this sequence, so built faces repeat from run to run.
    EXPECT_EQ(r.Next(), 41);
    EXPECT_EQ(r.Next(), 18467);
    EXPECT_EQ(r.Next(), 6334);
    EXPECT_EQ(r.Next(), 26500);
}

TEST(ShadeFaces, FirstPassOfTheSoftBumpOnASmallButton)
{
    // 4 x 2 pixels, granularity 0: the bump profile by rows (-125, 0) plus
    // the one by columns (128, 16, 0, -16), plus 128, kept within 0..255.
    CShadeBitmap b;
    b.Create(4, 2, 8);
    CShadeRandom r;
    FillShadeEffect(b, SHS_SOFTBUMP, 0, r);
    // The top row adds 0 from the row profile: 128 + 128 = 256 clips to 255. The bottom row adds
    // -125: 128 − 16 − 125 clips to 0.
    const int top[] = {255, 144, 128, 112}, bottom[] = {131, 19, 3, 0};
    for (int x = 0; x < 4; ++x)
    {
        EXPECT_EQ(b.GetPixelIndex(x, 0), top[x]) << x;
        EXPECT_EQ(b.GetPixelIndex(x, 1), bottom[x]) << x;
    }
    // Granularity 0: no noise but for the rare 32767, which would add 1 - never past 255.
    CShadeBitmap h;
    h.Create(5, 1, 8);
    FillShadeEffect(h, SHS_HSHADE, 0, r);
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(h.GetPixelIndex(x, 0), 0) << x; // a * 0 / h + idxmin
    CShadeBitmap v;
    v.Create(5, 1, 8);
    FillShadeEffect(v, SHS_VSHADE, 0, r);
    // Steps of 51, which is 255 / 5, across the five columns.
    const int vertical[] = {255, 204, 153, 102, 51};
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(v.GetPixelIndex(x, 0), vertical[x]) << x;
}

TEST(ShadeFaces, EveryEffectOnTinyAndOddSizesStaysInsideAndRepeats)
{
    const ShadeColours sys{MakeColorRef(160, 160, 160), MakeColorRef(240, 240, 240), MakeColorRef(255, 255, 255)};
    // All ten effects at every size and granularity must give a valid face of the asked width. The
    // focus strips are 9 narrower and 8 shorter, never below 1. Building twice gives identical
    // bytes.
    for (int effect = 0; effect <= 9; ++effect)
        for (auto [w, h] : {std::pair{1, 1}, {2, 1}, {1, 2}, {5, 3}, {3, 40}, {97, 31}})
            for (int g : {0, 8, 127})
            {
                ShadeFaces a, b;
                BuildShadeFaces(a, w, h, 4, effect, g, 20, 50, MakeColorRef(0, 255, 0), sys);
                BuildShadeFaces(b, w, h, 4, effect, g, 20, 50, MakeColorRef(0, 255, 0), sys);
                ASSERT_TRUE(a.normal.IsValid());
                EXPECT_EQ(a.normal.Width(), w);
                EXPECT_EQ(a.focusHorizontal.Width(), std::max(w - 9, 1));
                EXPECT_EQ(a.focusVertical.Height(), std::max(h - 8, 1));
                EXPECT_EQ(0, std::memcmp(a.normal.Block(), b.normal.Block(), a.normal.GetSize()))
                    << "effect " << effect << " " << w << "x" << h;
            }
}

TEST(ShadeFaces, PalettesOfTheSixFaces)
{
    const COLORREF S = MakeColorRef(100, 100, 100), F = MakeColorRef(200, 200, 200), H = MakeColorRef(255, 255, 255);
    ShadeFaces f;
    BuildShadeFaces(f, 40, 20, 4, SHS_SOFTBUMP, 0, 20, 50, MakeColorRef(255, 0, 0), {S, F, H});
    // The focus dots run shadow -> face -> highlight unblended.
    EXPECT_EQ(f.focusHorizontal.GetPaletteColor(0), Rgb(100, 100, 100));
    EXPECT_EQ(f.focusHorizontal.GetPaletteColor(64), Rgb(150, 150, 150));
    // Entry 64 lies half way from shadow to face: (100 + 200) / 2 = 150.
    EXPECT_EQ(f.focusHorizontal.GetPaletteColor(128), Rgb(200, 200, 200)); // (127 * 200 + 255) / 128
    EXPECT_EQ(f.focusHorizontal.GetPaletteColor(255), Rgb(255, 255, 255));
    // The focus strips alternate index 0 and 255 from pixel to pixel.
    EXPECT_EQ(f.focusHorizontal.GetPixelIndex(0, 0), 0);
    EXPECT_EQ(f.focusHorizontal.GetPixelIndex(1, 0), 255);
    EXPECT_EQ(f.focusVertical.GetPixelIndex(0, 1), 255);
    // The normal face is half way to red; over and down a further 20 % to the highlight.
    EXPECT_EQ(f.normal.GetPaletteColor(0), Rgb(177, 50, 50));
    EXPECT_EQ(f.over.GetPaletteColor(0), Rgb(192, 91, 91));
    // The pressed face has the same bytes as the hover face, and the disabled face the same as the
    // normal one.
    EXPECT_EQ(0, std::memcmp(f.down.Block(), f.over.Block(), f.over.GetSize()));
    EXPECT_EQ(0, std::memcmp(f.disabled.Block(), f.normal.Block(), f.normal.GetSize()));
}
