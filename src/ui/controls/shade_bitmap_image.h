// Drawing a CShadeBitmap with Qt: the bitmap as a QImage (8-bit bitmaps as
// Indexed8 with their palette as the colour table), unscaled or stretched.
#pragma once

#include "ui/controls/shade_bitmap.h"

#include <QImage>

class QPainter;

// A top-down copy of the bitmap; a null image when it has none.
QImage ShadeBitmapImage(const CShadeBitmap& bitmap);
// Draws the whole bitmap unscaled at (x, y); false without a bitmap or painter.
bool DrawShadeBitmap(QPainter* painter, const CShadeBitmap& bitmap, int x, int y);
// Draws the whole bitmap scaled into the rectangle.
bool StretchShadeBitmap(QPainter* painter, const CShadeBitmap& bitmap, int x, int y, int width, int height);
