/*
 * Generates the pixels of a shaded button's faces. BuildShadeFaces sizes six 8-bit palette
 * bitmaps, gives them the same shadow-to-face-to-highlight palette and fills the normal face
 * through FillShadeEffect. It then derives the hover, pressed and disabled faces from the normal
 * face by palette blends, so they share pixel indices and differ only in palette. Each effect
 * writes indices clamped to 0..255, with noise from a fixed-start sequence, so the same settings
 * and size give the same face.
 */
#include "ui/controls/shade_faces.h"

#include <algorithm>

namespace
{
// Bump cubes a position mapped to -127..128 and divides by 128 twice, so the middle stays near 0
// and the ends climb fast: p = n/2 gives 0, p = 0 gives -125.
int64_t Cube(int64_t v) { return v * v * v; }

// The bump profile over a position p of n: -125 .. 125, flat in the middle.
int Bump(int p, int n) { return static_cast<int>(Cube(255 * static_cast<int64_t>(p) / n - 127) / 128 / 128); }

// The shadow-face-highlight ramp every face's palette starts from.
void SetShadePalette(CShadeBitmap& b, const ShadeColours& c)
{
    auto mix = [](COLORREF from, COLORREF to, int k) {
        return MakeColorRef(((128 - k) * RedOf(from) + k * RedOf(to)) / 128,
                            ((128 - k) * GreenOf(from) + k * GreenOf(to)) / 128,
                            ((128 - k) * BlueOf(from) + k * BlueOf(to)) / 128);
    };
    // Indices 0..128 run from shadow to face, then 128..255 from face to highlight; index 128 is
    // written by both loops and keeps the second value.
    for (int i = 0; i <= 128; ++i)
        b.SetPaletteColor(i, mix(c.crShadow, c.crFace, i));
    for (int k = 1; k <= 128; ++k)
        b.SetPaletteColor(127 + k, mix(c.crFace, c.crHighlight, k));
}

// Dots of shadow and highlight: even positions 0, odd 255.
void FillFocusDots(CShadeBitmap& b)
{
    // The parity of x + y makes neighbouring dots alternate between shadow (index 0) and highlight
    // (index 255).
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            b.SetPixelIndex(x, y, (x + y) % 2 ? 255 : 0);
}
} // namespace

void FillShadeEffect(CShadeBitmap& bitmap, int shadeID, int granularity, CShadeRandom& random)
{
    if (!bitmap.IsValid() || bitmap.BitsPerPixel() != 8)
        return;
    const int w = bitmap.Width(), h = bitmap.Height(), g = std::clamp(granularity, 0, 127);
    const int idxmin = g, idxmax = 255 - g;
    // noise() spans about -g..g: g = 8 gives grain 2047 and values -8..8, while g = 0 gives 0, or
    // 1 when the sequence returns 32767.
    const int grain = 32767 / std::max(2 * g, 1);
    auto noise = [&] { return random.Next() / grain - g; };
    uint8_t* bits = bitmap.Bits();
    const uint32_t line = bitmap.LineWidth();
    // Row r counts stored rows: r = 0 is the bottom line.
    auto pixel = [&](int r, int c) -> uint8_t& { return bits[static_cast<size_t>(r) * line + c]; };
    auto store = [&](int r, int c, int64_t v) { pixel(r, c) = static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255)); };

    switch (shadeID)
    {
    case SHS_DIAGSHADE:
    case SHS_HSHADE:
    case SHS_VSHADE:
    {
        const int64_t a = shadeID == SHS_DIAGSHADE ? (idxmax - idxmin) / 2 : idxmax - idxmin;
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
            {
                const int64_t byRow = shadeID == SHS_VSHADE ? 0 : a * r / h;
                const int64_t byColumn = shadeID == SHS_HSHADE ? 0 : a * (w - c) / w;
                store(r, c, idxmin + byRow + byColumn + noise());
            }
        break;
    }
    case SHS_HBUMP:
    case SHS_VBUMP:
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
            {
                const int b = shadeID == SHS_HBUMP ? Bump(r, h) : Bump(w - c, w);
                store(r, c, (128 - g) * b / 128 + 128 + noise());
            }
        break;
    case SHS_SOFTBUMP:
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
            {
                const int b = Bump(r, h) + Bump(w - c, w);
                // Two bumps can sum to about ±250, so the value is held to idxmin..idxmax before
                // the noise is added.
                const int v = std::clamp((128 - g) * b / 128 + 128, idxmin, idxmax);
                store(r, c, v + noise());
            }
        break;
    case SHS_HARDBUMP:
    {
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                store(r, c, (128 - 2 * g) * Bump(r, h) / 128 + 128 + noise());
        // The edges: a bevel m wide whose inner side follows a parabola over the rows.
        const int64_t m = std::max(std::min(w / 6, 16), 1);
        const int64_t q = std::max(static_cast<int64_t>(h) * h / 4, int64_t{1});
        for (int r = 0; r < h; ++r)
        {
            const int64_t y = r - h / 2;
            // t is w/2 - m in the middle row and w/2 in the top and bottom rows, so the bevel is m
            // wide at mid-height and shrinks to nothing at the ends: w = 60 and h = 20 give m =
            // 10, q = 100 and, in row 10, bevels below column 10 and above column 50.
            const int64_t t = w / 2 - m + y * y * m / q;
            for (int c = 0; c < w; ++c)
            {
                const int64_t x = c - w / 2;
                int64_t v = pixel(r, c);
                // Right-bevel values drop toward idxmin at the right edge and left-bevel values
                // peak at idxmax on the left edge, each changing by 128 over m columns; c = 55
                // above gives idxmin + 64.
                if (x > t)
                    v = idxmin + (w - c) * 128 / m;
                else if (x + t < 0)
                    v = idxmax - c * 128 / m;
                store(r, c, v + noise());
            }
        }
        break;
    }
    case SHS_METAL:
    {
        // Scratches go onto a cleared bitmap with indices 0..40 (32767 / 819 is 40), so they stand
        // up to 40 above the background before the gradient is added.
        bitmap.Clear(0);
        const int spanX = std::max(32767 / w, 1), spanY = std::max(32767 / h, 1);
        const int spanR = std::max(32767 / std::min(w, h), 1), spanK = 32767 / 40;
        for (int n = 0; n < 200; ++n)
        {
            const int x = random.Next() / spanX, y = random.Next() / spanY;
            const int radius = random.Next() / spanR / 2, k = random.Next() / spanK;
            // Scratches: (x - i, y + i) and (w - x + i, y - i), y from the top,
            // written only inside the bitmap.
            for (int i = 0; i < radius; ++i)
            {
                if (x - i > 0 && y + i < h)
                    bitmap.SetPixelIndex(x - i, y + i, static_cast<uint8_t>(k));
                if (x + i < w && y - i >= 1)
                    bitmap.SetPixelIndex(w - x + i, y - i, static_cast<uint8_t>(k));
            }
        }
        // The range less 40 leaves room for the scratch values; this noise runs 0..2g, without the
        // -g shift.
        const int64_t a = (idxmax - idxmin - 40) / 2;
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                store(r, c, pixel(r, c) + a * r / h + a * (w - c) / w + random.Next() / grain);
        break;
    }
    default:
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                store(r, c, random.Next() / grain + 128 - g);
        break;
    }
}

void BuildShadeFaces(ShadeFaces& faces, int width, int height, int focusMargin, int shadeID, int granularity,
                     int highlight, int coloring, COLORREF colour, const ShadeColours& system)
{
    const int w = std::max(width, 1), h = std::max(height, 1);
    // The horizontal strip is 2·margin + 1 shorter than the width, the vertical one 2·margin
    // shorter than the height, and both are one pixel thick.
    faces.focusHorizontal.Create(std::max(w - 2 * focusMargin - 1, 1), 1, 8);
    faces.focusVertical.Create(1, std::max(h - 2 * focusMargin, 1), 8);
    faces.normal.Create(w, h, 8);
    for (CShadeBitmap* b : {&faces.normal, &faces.focusHorizontal, &faces.focusVertical})
        SetShadePalette(*b, system);
    faces.normal.BlendPalette(colour, coloring);
    FillFocusDots(faces.focusHorizontal);
    FillFocusDots(faces.focusVertical);
    // Each build starts a fresh sequence, so a rebuild at the same size and settings repeats the
    // exact pixels.
    CShadeRandom random;
    FillShadeEffect(faces.normal, shadeID, granularity, random);
    // These clones are made only after the pixels are filled, and down is cloned from over after
    // its highlight blend, so the pressed face carries the hover palette too.
    faces.disabled.Clone(faces.normal);
    faces.over.Clone(faces.normal);
    faces.over.BlendPalette(system.crHighlight, highlight);
    faces.down.Clone(faces.over);
}
