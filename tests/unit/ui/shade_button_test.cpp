// The shaded button driven through its window's handle: hover, press,
// drag-off, release off the button, disabled, default and focus looks.
#include "support/test_paths.h"
#include "ui/controls/shade_bitmap_image.h"
#include "ui/controls/shade_button.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>

namespace
{
using Face = CXShadeButton2::EFace;

// A window with the shaded button and a plain one beside it.
struct ButtonWindow
{
    QWidget window;
    // The button is created with the window as its parent, so Qt deletes it when the window goes;
    // the struct never deletes it itself.
    CXShadeButton2* button = new CXShadeButton2("F4 Stop", &window);
    QPushButton* other = new QPushButton("Other", &window);
    // Counts only emitted clicked signals, so the tests can tell a completed click on the button
    // from a press that ended elsewhere.
    int clicks = 0;
    ButtonWindow()
    {
        // The layout puts the plain button beside the shaded one, so that OffButton lands on
        // another widget rather than on empty window space.
        auto* row = new QHBoxLayout(&window);
        row->addWidget(button);
        row->addWidget(other);
        button->setMinimumSize(150, 48);
        button->SetFont(QString(), 10, 700);
        button->SetShade(SHS_SOFTBUMP, 0, 20, 50, QColor(255, 0, 0));
        // The lambda captures this, so each ButtonWindow must stay where it was built for as long
        // as its window can send clicks.
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        window.resize(320, 80);
        window.show();
        // A failure here is recorded, but construction still finishes; later window-handle events
        // only reach the widgets once the window is exposed.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Events sent to the QWindow handle go through Qt's window-system path, as real input does, so
    // hover tracking and the button's mouse grab take part.
    QWindow* Handle() { return window.windowHandle(); }
    // Gives a point 10 pixels in from the button's right edge at half its height, in window
    // coordinates, as the QWindow overloads of QTest expect; for a 150 by 48 button that is (140,
    // 24) in the button's own coordinates.
    QPoint OnButton() { return button->mapTo(&window, QPoint(button->width() - 10, button->height() / 2)); }
    QPoint OffButton() { return other->mapTo(&window, other->rect().center()); }
    // A pixel of the face away from the edges, the caption and the focus dots.
    QColor Sample() { return button->grab().toImage().pixelColor(8, 7); }
    // Reads the same spot as Sample, but from a face bitmap; an offset of 1 reads (7, 6) instead,
    // for a face drawn one pixel further on.
    QColor FaceColour(const CShadeBitmap& face, int offset = 0)
    {
        return ShadeBitmapImage(face).pixelColor(8 - offset, 7 - offset);
    }
};
} // namespace

TEST(ShadeButton, HoverPressDragOffAndReleaseThroughTheWindow)
{
    ButtonWindow w;
    std::vector<QImage> strip;
    auto shot = [&] { strip.push_back(w.button->grab().toImage()); };
    // The plain button takes the focus first, so the early shots show the shaded button without
    // focus.
    w.other->setFocus();
    const ShadeFaces& faces = w.button->Faces();
    // Every pixel comparison below checks against these faces, so the test stops here if they were
    // not built at the button's width.
    ASSERT_EQ(faces.normal.Width(), w.button->width()) << "faces follow the button's size";
    // Starting off the button means the next move is a real enter, which is what turns on the
    // hover face.
    QTest::mouseMove(w.Handle(), w.OffButton());
    EXPECT_EQ(w.button->CurrentFace(), Face::Normal);
    EXPECT_EQ(w.Sample(), w.FaceColour(faces.normal));
    shot();

    QTest::mouseMove(w.Handle(), w.OnButton());
    EXPECT_TRUE(w.button->IsHovering());
    EXPECT_EQ(w.button->CurrentFace(), Face::Over);
    EXPECT_EQ(w.Sample(), w.FaceColour(faces.over));
    // Without this check, the hover comparison above could pass even if the over face were
    // identical to the normal one.
    EXPECT_NE(w.FaceColour(faces.over), w.FaceColour(faces.normal));
    shot();

    QTest::mousePress(w.Handle(), Qt::LeftButton, Qt::NoModifier, w.OnButton());
    EXPECT_TRUE(w.button->isDown());
    EXPECT_EQ(w.button->CurrentFace(), Face::Down);
    EXPECT_EQ(w.Sample(), w.FaceColour(faces.down, 1)) << "the pressed face moves by the border";
    shot();

    QTest::mouseMove(w.Handle(), w.OffButton()); // dragged off: shown unpressed
    EXPECT_FALSE(w.button->isDown());
    shot();
    QTest::mouseMove(w.Handle(), w.OnButton()); // back on: pressed again
    EXPECT_TRUE(w.button->isDown());
    // The pointer moves off the button before the release, so the release happens over the other
    // button.
    QTest::mouseMove(w.Handle(), w.OffButton());
    QTest::mouseRelease(w.Handle(), Qt::LeftButton, Qt::NoModifier, w.OffButton());
    EXPECT_EQ(w.clicks, 0) << "releasing off the button sends no command";
    EXPECT_FALSE(w.button->IsHovering());

    // mouseClick presses and releases at the same point, so this completes the first and only
    // click.
    QTest::mouseClick(w.Handle(), Qt::LeftButton, Qt::NoModifier, w.OnButton());
    EXPECT_EQ(w.clicks, 1);

    // The click gave it the focus: the focus dots start one pixel inside the inset rectangle.
    ASSERT_TRUE(w.button->hasFocus());
    // The dots begin at (m + 1, m); for a margin of 3 the first two dot pixels are (4, 3) and (5,
    // 3), which must match dots (0, 0) and (1, 0).
    const int m = w.button->FocusRectMargin();
    const QImage focused = w.button->grab().toImage();
    const QImage dots = ShadeBitmapImage(faces.focusHorizontal);
    EXPECT_EQ(focused.pixelColor(m + 1, m), dots.pixelColor(0, 0));
    EXPECT_EQ(focused.pixelColor(m + 2, m), dots.pixelColor(1, 0));
    // Because the two dot pixels differ, the two checks above fix where the pattern starts, not
    // merely its colour.
    EXPECT_NE(dots.pixelColor(0, 0), dots.pixelColor(1, 0));
    shot();

    // The default button: a sunken edge outside a raised one.
    const QColor raisedCorner = w.button->grab().toImage().pixelColor(0, 0);
    w.button->setDefault(true);
    const QColor defaultCorner = w.button->grab().toImage().pixelColor(0, 0);
    EXPECT_NE(defaultCorner, raisedCorner);
    // The focus moves away after the default look is read, so the next shot shows the default edge
    // without focus dots.
    w.other->setFocus();
    shot();

    w.button->setEnabled(false);
    EXPECT_EQ(w.button->CurrentFace(), Face::Disabled);
    // A click on the disabled button must leave the count at the single earlier click.
    QTest::mouseClick(w.Handle(), Qt::LeftButton, Qt::NoModifier, w.OnButton());
    EXPECT_EQ(w.clicks, 1);
    shot();

    // A strip of the states for a person to look at: normal, hover, pressed,
    // dragged off, focused, default, disabled.
    const std::string folder = testsupport::BinDir() + "/../screenshots";
    std::filesystem::create_directories(folder);
    // Each shot gets a 4-pixel gap after it: seven 150-pixel shots would make 7 × 150 + 7 × 4 =
    // 1078 pixels.
    QImage out(strip[0].width() * static_cast<int>(strip.size()) + 4 * static_cast<int>(strip.size()),
               strip[0].height(), QImage::Format_RGB32);
    // The white fill is what shows in the gaps between the shots.
    out.fill(Qt::white);
    QPainter p(&out);
    for (size_t i = 0; i < strip.size(); ++i)
        p.drawImage(static_cast<int>(i) * (strip[0].width() + 4), 0, strip[i]);
    // The painter is ended so its drawing is finished before the image is saved.
    p.end();
    EXPECT_TRUE(out.save(QString::fromStdString(folder + "/shade_button_states.png")));
}

TEST(ShadeButton, FacesFollowTheSizeAndTinyButtonsStillHaveFocusDots)
{
    // The button is never shown, so its sizes come only from resize and grab.
    CXShadeButton2 b("x");
    // A height of one pixel is the smallest case for building the faces and the focus-dot strips.
    b.resize(60, 1);
    b.SetShade(SHS_HARDBUMP, 0, 20, 50, Qt::green);
    EXPECT_EQ(b.Faces().normal.Height(), 1);
    EXPECT_EQ(b.Faces().focusHorizontal.Width(), 51);
    EXPECT_EQ(b.Faces().focusVertical.Height(), 1);
    b.resize(200, 90);
    b.grab(); // a hidden button takes its new size when it is next drawn
    EXPECT_EQ(b.Faces().normal.Width(), 200);
    EXPECT_EQ(b.Faces().normal.Height(), 90);
}

TEST(ShadeButton, CheckBoxAndRadioKinds)
{
    QWidget parent;
    auto* a = new CXShadeButton2("A", &parent);
    auto* b = new CXShadeButton2("B", &parent);
    // The first text is the tooltip when unchecked, the second when checked, as the two clicks
    // below show.
    a->SetToolTipText("off", "on");
    a->SetButtonStyle(CXShadeButton2::STYLE_CHECKBOX);
    a->click();
    EXPECT_TRUE(a->isChecked());
    EXPECT_EQ(a->CurrentFace(), Face::Down);
    EXPECT_EQ(a->toolTip(), "on");
    a->click();
    EXPECT_FALSE(a->isChecked());
    EXPECT_EQ(a->toolTip(), "off");

    // Both buttons share a parent, so checking b leaves a unchecked.
    a->SetButtonStyle(CXShadeButton2::STYLE_RADIO);
    b->SetButtonStyle(CXShadeButton2::STYLE_RADIO);
    a->click();
    b->click();
    EXPECT_FALSE(a->isChecked());
    EXPECT_TRUE(b->isChecked());
    b->click(); // a radio button stays checked
    EXPECT_TRUE(b->isChecked());
    // Going back to the push style clears the checked state that the radio style had kept.
    b->SetButtonStyle(CXShadeButton2::STYLE_PUSH);
    EXPECT_FALSE(b->isChecked());
}

TEST(ShadeButton, IconsMakeRoomAndAMissingIconLeavesNone)
{
    CXShadeButton2 b("Caption");
    b.resize(120, 60);
    b.SetShade(SHS_SOFTBUMP, 0, 20, 50, Qt::blue);
    // An empty icon is set first, so plain shows the caption alone; withIcon must differ from it.
    b.SetIcon(QIcon(), CXShadeButton2::ICON_LEFT);
    const QImage plain = b.grab().toImage();
    QPixmap red(16, 16);
    red.fill(Qt::red);
    b.SetIcon(QIcon(red), CXShadeButton2::ICON_LEFT);
    const QImage withIcon = b.grab().toImage();
    // A height of 30 is half of the button's 60 pixels.
    EXPECT_EQ(withIcon.pixelColor(4 + 8, 30), QColor(Qt::red)); // left, vertically centred
    EXPECT_NE(plain, withIcon);
    b.setDown(true); // no pressed icon: the main one shows pressed, one pixel on
    EXPECT_EQ(b.grab().toImage().pixelColor(4 + 8 + 1, 31), QColor(Qt::red));
}

TEST(ShadeButton, CutOutModeKeepsSmallControlsOnItVisible)
{
    QWidget window;
    window.resize(300, 120);
    auto* small = new QWidget(&window);
    // The red widget spans (30, 20) to (80, 40), entirely within the button's (10, 10) to (210,
    // 90).
    small->setGeometry(30, 20, 50, 20);
    small->setAutoFillBackground(true);
    small->setPalette(QPalette(Qt::red));
    auto* wide = new QWidget(&window);
    wide->setGeometry(20, 50, 260, 20); // wider than the button: painted over
    wide->setAutoFillBackground(true);
    wide->setPalette(QPalette(Qt::blue));
    // Created after its siblings, the button is stacked above them, so without cut-out mode it
    // covers them.
    auto* button = new CXShadeButton2("Cut", &window);
    button->setGeometry(10, 10, 200, 80);
    button->SetShade(SHS_SOFTBUMP, 0, 20, 50, Qt::green);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_NE(window.grab().toImage().pixelColor(55, 30), QColor(Qt::red)) << "covered without cut-out mode";
    button->CutOutSiblings();
    const QImage shown = window.grab().toImage();
    EXPECT_EQ(shown.pixelColor(55, 30), QColor(Qt::red));
    // (100, 60) lies inside the button, so the part of the wide widget beneath it stays covered.
    EXPECT_NE(shown.pixelColor(100, 60), QColor(Qt::blue));
    // x = 250 is past the button's right edge at 210.
    EXPECT_EQ(shown.pixelColor(250, 60), QColor(Qt::blue)); // beside the button
}
