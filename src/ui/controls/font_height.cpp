/*
 * Converts between point sizes and pixel heights at the display's logical resolution, and builds
 * fonts of a given point size from them.
 */
#include "ui/controls/font_height.h"

#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <algorithm>

namespace
{
// a x b / c rounded to the nearest, halves away from zero; c of 0 gives -1.
int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const int64_t p = static_cast<int64_t>(a) * b;
    // Adding half the divisor before dividing rounds: 10 pt at 96 dpi is 960/72 = 13.33, and (960
    // + 36) / 72 gives 13; 3 x 12 / 72 = 0.5 gives 1.
    const int64_t half = std::llabs(c) / 2;
    const bool negative = (p < 0) != (c < 0);
    const int64_t q = (std::llabs(p) + half) / std::llabs(c);
    return static_cast<int>(negative ? -q : q);
}
} // namespace

int PointsToFontHeight(int points, int pixelsPerInch) { return -MulDiv(points, pixelsPerInch, 72); }

int FontHeightToPoints(int height, int pixelsPerInch) { return std::abs(MulDiv(height, 72, pixelsPerInch)); }

int DisplayPixelsPerInch()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? static_cast<int>(std::lround(screen->logicalDotsPerInchY())) : 96;
}

QFont FontOfPointSize(const QFont& current, const QString& faceName, int pointSize)
{
    constexpr int kMaxFaceName = 31;
    QFont f = faceName.isEmpty() ? current : QFont(faceName.left(kMaxFaceName));
    // Zero or negative sizes become one pixel.
    f.setPixelSize(std::max(1, -PointsToFontHeight(pointSize, DisplayPixelsPerInch())));
    return f;
}
