// Font sizes between points and font heights in pixels: a negative height
// asks for the character height without the internal leading. Products are
// taken in 64 bits and rounded to the nearest whole number, halves away from 0.
#pragma once

class QFont;
class QString;

// -points x pixelsPerInch / 72.
int PointsToFontHeight(int points, int pixelsPerInch);
// |height x 72 / pixelsPerInch|.
int FontHeightToPoints(int height, int pixelsPerInch);
// The display's logical pixels per inch, vertically (96 without a screen).
int DisplayPixelsPerInch();
// A font of the size in points on this display: of the face when one is
// given (at most 31 characters of its name), else the current font resized.
QFont FontOfPointSize(const QFont& current, const QString& faceName, int pointSize);
