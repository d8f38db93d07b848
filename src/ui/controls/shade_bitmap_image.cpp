/*
 * Converts a CShadeBitmap into a top-down QImage and draws it with a QPainter, unscaled or
 * stretched. 24-bit bitmaps copy each row's blue-green-red bytes straight into a BGR888 image;
 * lower depths become Indexed8 images, one byte per pixel, whose colour table is the bitmap's
 * palette.
 */
#include "ui/controls/shade_bitmap_image.h"

#include <QPainter>
#include <cstring>

QImage ShadeBitmapImage(const CShadeBitmap& bitmap)
{
    if (!bitmap.IsValid())
        return QImage();
    const int w = bitmap.Width(), h = bitmap.Height(), bits = bitmap.BitsPerPixel();
    if (bits == 24)
    {
        QImage image(w, h, QImage::Format_BGR888);
        for (int y = 0; y < h; ++y)
            std::memcpy(image.scanLine(y), bitmap.Bits() + static_cast<size_t>(h - 1 - y) * bitmap.LineWidth(),
                        static_cast<size_t>(w) * 3);
        return image;
    }
    QImage image(w, h, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (int i = 0; i < bitmap.PaletteEntries(); ++i)
    {
        const RGBQUAD c = bitmap.GetPaletteColor(i);
        table.append(qRgb(c.rgbRed, c.rgbGreen, c.rgbBlue));
    }
    image.setColorTable(table);
    for (int y = 0; y < h; ++y)
    {
        const uint8_t* row = bitmap.Bits() + static_cast<size_t>(h - 1 - y) * bitmap.LineWidth();
        uchar* out = image.scanLine(y);
        if (bits == 8)
            std::memcpy(out, row, static_cast<size_t>(w));
        else
            // 1 and 4 bits a pixel, the leftmost pixel in the high bits.
            for (int x = 0; x < w; ++x)
                out[x] = bits == 4 ? (row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F : (row[x / 8] >> (7 - x % 8)) & 1;
    }
    return image;
}

bool DrawShadeBitmap(QPainter* painter, const CShadeBitmap& bitmap, int x, int y)
{
    if (!painter || !bitmap.IsValid())
        return false;
    painter->drawImage(x, y, ShadeBitmapImage(bitmap));
    return true;
}

bool StretchShadeBitmap(QPainter* painter, const CShadeBitmap& bitmap, int x, int y, int width, int height)
{
    if (!painter || !bitmap.IsValid())
        return false;
    painter->drawImage(QRect(x, y, width, height), ShadeBitmapImage(bitmap));
    return true;
}
