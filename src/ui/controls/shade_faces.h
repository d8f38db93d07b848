// The six faces of a shaded button, built as 8-bit palette bitmaps from a
// shade effect, a granularity (noise), a colour and two blend percentages.
// Plain C++: the widget passes in its size and the system colours.
#pragma once

#include "ui/controls/shade_bitmap.h"

#include <cstdint>

// A 15-bit pseudo-random sequence (0 .. 32767) with a fixed start, so a
// button's face is the same on every machine and every run.
class CShadeRandom
{
public:
    int Next()
    {
        m_nState = m_nState * 214013u + 2531011u;
        return static_cast<int>((m_nState >> 16) & 0x7FFF);
    }

private:
    uint32_t m_nState = 1;
};

// The shade effects of a button face.
enum EShade
{
    SHS_NOISE = 0,
    SHS_DIAGSHADE = 1,
    SHS_HSHADE = 2,
    SHS_VSHADE = 3,
    SHS_HBUMP = 4,
    SHS_VBUMP = 5,
    SHS_SOFTBUMP = 6,
    SHS_HARDBUMP = 7,
    SHS_METAL = 8,
};

// The system colours the palettes run through: shadow, button face, highlight.
struct ShadeColours
{
    COLORREF crShadow;
    COLORREF crFace;
    COLORREF crHighlight;
};

struct ShadeFaces
{
    CShadeBitmap normal, down, disabled, over, focusHorizontal, focusVertical;
};

// Fills the pixels of an 8-bit bitmap with a shade effect; every value is
// kept within 0..255. Any effect number not listed above is plain noise.
void FillShadeEffect(CShadeBitmap& bitmap, int shadeID, int granularity, CShadeRandom& random);

// Builds all six faces for a button of width x height with the focus dots
// inset by focusMargin. Sizes below 1 count as 1.
void BuildShadeFaces(ShadeFaces& faces, int width, int height, int focusMargin, int shadeID, int granularity,
                     int highlight, int coloring, COLORREF colour, const ShadeColours& system);
