// The colour static: when it repaints, how it lays out its text, its fonts.
#include "ui/controls/colour_static.h"
#include "ui/controls/font_height.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QTest>
#include <gtest/gtest.h>

namespace
{
// Rows of the image that hold at least one pixel of the colour.
std::vector<int> RowsWithColour(const QImage& image, const QColor& colour)
{
    // Scans row by row from the top, so the result is in ascending order: front() is the topmost
    // row holding the colour and back() the lowest.
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour)
            {
                rows.push_back(y);
                // Leaves the row at its first matching pixel, so each row is pushed at most once
                // however many pixels match.
                break;
            }
    return rows;
}
} // namespace

// The expected heights equal points times resolution over 72, rounded and negated, e.g. 10 × 120 /
// 72 = 16.67 gives -17. The reverse takes the absolute height, e.g. 13 × 72 / 96 = 9.75 gives 10,
// so a positive height gives the same result as a negative one.
TEST(FontHeight, PointsAndHeights)
{
    EXPECT_EQ(PointsToFontHeight(8, 96), -11); // 10.67 rounded
    EXPECT_EQ(PointsToFontHeight(10, 96), -13);
    EXPECT_EQ(PointsToFontHeight(10, 120), -17);
    EXPECT_EQ(PointsToFontHeight(9, 96), -12);
    EXPECT_EQ(FontHeightToPoints(-11, 96), 8); // 8.25 rounded
    EXPECT_EQ(FontHeightToPoints(13, 96), 10);
    EXPECT_EQ(FontHeightToPoints(-12, 0), 1); // no resolution: the platform's -1, made positive
}

TEST(ColourStatic, RepaintsOnlyWhenAskedOrWhenItsTextIsSet)
{
    CXColorStatic label("Playing:");
    label.resize(200, 40);
    label.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
    // Lets the paints queued by show() run first, so the baseline count taken next already
    // includes them.
    QApplication::processEvents();
    const int first = label.PaintCount();
    EXPECT_GE(first, 1);
    // The same colour set twice without a repaint must add no paint, and neither does the event
    // loop that follows.
    label.SetTextColor(QColor(0, 127, 0), false);
    label.SetTextColor(QColor(0, 127, 0), false);
    QApplication::processEvents();
    EXPECT_EQ(label.PaintCount(), first); // stored, not painted until the next paint
    // The count is checked with no processEvents in between, so the repaint must happen inside the
    // call.
    label.SetTextColor(QColor(0, 127, 0), true);
    EXPECT_EQ(label.PaintCount(), first + 1); // at once, not queued
    // Setting the same text as before still costs exactly one paint, again synchronously.
    label.SetWindowText("Playing:");
    EXPECT_EQ(label.PaintCount(), first + 2);
    label.SetBackgroundColor(Qt::black, false);
    QApplication::processEvents();
    EXPECT_EQ(label.PaintCount(), first + 2);
}

TEST(ColourStatic, TwoLinesAndFonts)
{
    // The green and face values must match the grabbed pixels exactly, since RowsWithColour
    // compares colours for equality.
    const QColor green(0, 127, 0), face(240, 240, 240);
    CXColorStatic label("Line 1\nLine 2");
    label.SetTextColor(green, false);
    label.SetBackgroundColor(face, false);
    label.SetFont(QString(), 8, false);
    label.resize(200, 60);
    const QImage image = label.grab().toImage();
    // The bottom-right corner is far from the text, so it shows that the background colour fills
    // the widget.
    EXPECT_EQ(image.pixelColor(199, 59), face);
    const std::vector<int> rows = RowsWithColour(image, green);
    ASSERT_FALSE(rows.empty());
    const int lineSpacing = QFontMetrics(label.Font()).lineSpacing();
    // The first green row lies inside the first line's spacing and the last one lies at or below
    // that spacing, so the text really spans two lines.
    EXPECT_LT(rows.front(), lineSpacing);
    EXPECT_GE(rows.back(), lineSpacing) << "the line feed starts a second line";

    label.SetTextStyle(Qt::AlignLeft, true); // one vertically centred line
    const std::vector<int> single = RowsWithColour(label.grab().toImage(), green);
    ASSERT_FALSE(single.empty());
    // In single-line mode all green rows fit within one line spacing, so the line feed no longer
    // starts a second line.
    EXPECT_LT(single.back() - single.front(), lineSpacing);

    label.SetBold(1, false);
    label.SetFont(QString(), 10, false);
    EXPECT_EQ(label.Font().weight(), QFont::Bold);
    // The pixel size is the positive form of the font height, e.g. 13 pixels for 10 points at 96
    // pixels per inch.
    EXPECT_EQ(label.Font().pixelSize(), -PointsToFontHeight(10, DisplayPixelsPerInch()));
    // Replacing the whole font keeps the bold setting made earlier.
    label.SetFont(QFont("DejaVu Sans"), false);
    EXPECT_EQ(label.Font().weight(), QFont::Bold);
    label.SetBold(0, false);
    EXPECT_EQ(label.Font().weight(), QFont::Normal);
}

TEST(ColourStatic, AnIconTakesThePlaceOfTheText)
{
    CXColorStatic label("Before");
    label.resize(120, 48);
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::red);
    label.SetIcon(QIcon(pixmap), false);
    const QImage before = label.grab().toImage();
    // (60, 24) is the centre of the 120 × 48 label, which the 32 × 32 red icon covers.
    EXPECT_EQ(before.pixelColor(60, 24), QColor(Qt::red));
    label.SetWindowText("A different text");
    // With an icon set, new text changes nothing that is painted, so the grab matches the earlier
    // image exactly.
    EXPECT_EQ(label.grab().toImage(), before);
}
