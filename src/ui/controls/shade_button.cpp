/*
 * A push button that can also act as a check box or radio button and paints itself from prebuilt
 * face images. SetShade stores the shading settings and builds the normal, over, down, disabled
 * and focus bitmaps at the widget's size, then converts each one to a QImage so that painting only
 * blits them. paintEvent picks a face from the enabled, pressed, checked and hover state, then
 * draws the icon, border, focus marks and caption over it. The mouse, focus and check-state
 * overrides keep the hover flag, the pressed flag and the tool tip in step with that state.
 */
#include "ui/controls/shade_button.h"

#include "ui/controls/font_height.h"
#include "ui/controls/shade_bitmap_image.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <qdrawutil.h>

namespace
{
COLORREF ToColorRef(const QColor& c) { return MakeColorRef(c.red(), c.green(), c.blue()); }
} // namespace

CXShadeButton2::CXShadeButton2(const QString& text, QWidget* parent)
    : QPushButton(text, parent), m_rgbText(palette().color(QPalette::ButtonText))
{
    // The widget draws its own background, so Qt need not clear it before each paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Both Tab and a click give the button focus, so its focus marks can appear.
    setFocusPolicy(Qt::StrongFocus);
}

void CXShadeButton2::SetFont(const QString& faceName, int pointSize, int weight, bool italic, bool underline,
                             bool redraw)
{
    QFont f = FontOfPointSize(font(), faceName, pointSize);
    // The weight is cut to a multiple of 10 and kept within Qt's 100..900, so 705 becomes 700 and
    // 45 becomes 100.
    f.setWeight(static_cast<QFont::Weight>(std::clamp(weight / 10 * 10, 100, 900)));
    f.setItalic(italic);
    f.setUnderline(underline);
    setFont(f);
    if (redraw)
        repaint();
}

void CXShadeButton2::SetShade(int shadeID, int granularity, int highlight, int coloring, const QColor& colour)
{
    // The faces are rebuilt at once, because paintEvent rebuilds them only when their size differs
    // from the widget's.
    m_bShaded = true;
    m_nShadeID = shadeID;
    m_nGranularity = granularity;
    m_nHighlight = highlight;
    m_nColoring = coloring;
    m_crShade = colour;
    RebuildFaces();
    update();
}

void CXShadeButton2::RebuildFaces()
{
    const QPalette& pal = palette();
    // The palette's dark, button and light colours go to the face builder as COLORREF values.
    const ShadeColours system{ToColorRef(pal.color(QPalette::Dark)), ToColorRef(pal.color(QPalette::Button)),
                              ToColorRef(pal.color(QPalette::Light))};
    BuildShadeFaces(m_Faces, width(), height(), m_nFocusRectMargin, m_nShadeID, m_nGranularity, m_nHighlight,
                    m_nColoring, ToColorRef(m_crShade), system);
    // Each face is converted to a QImage once per rebuild rather than on every paint.
    m_imgNormal = ShadeBitmapImage(m_Faces.normal);
    m_imgOver = ShadeBitmapImage(m_Faces.over);
    m_imgDown = ShadeBitmapImage(m_Faces.down);
    m_imgDisabled = ShadeBitmapImage(m_Faces.disabled);
    m_imgFocusH = ShadeBitmapImage(m_Faces.focusHorizontal);
    m_imgFocusV = ShadeBitmapImage(m_Faces.focusVertical);
}

void CXShadeButton2::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    // The faces are built at the widget's size, so a shaded button needs new ones after each
    // resize.
    if (m_bShaded)
        RebuildFaces();
}

QColor CXShadeButton2::SetTextColor(const QColor& colour)
{
    const QColor previous = m_rgbText;
    m_rgbText = colour;
    return previous;
}

void CXShadeButton2::SetButtonStyle(int style, bool redraw)
{
    // Any value other than check box or radio falls back to push; only the other two styles are
    // checkable, and only radio buttons are exclusive within their parent.
    m_nStyle = style == STYLE_CHECKBOX || style == STYLE_RADIO ? style : STYLE_PUSH;
    setCheckable(m_nStyle != STYLE_PUSH);
    setAutoExclusive(m_nStyle == STYLE_RADIO);
    if (m_nStyle == STYLE_PUSH)
        setChecked(false);
    if (redraw)
        update();
}

void CXShadeButton2::SetWindowText(const QString& text)
{
    setText(text);
    repaint();
}

QRect CXShadeButton2::IconBox(const QIcon& icon) const
{
    // The icon is measured at no more than 32 x 32.
    const QSize size = icon.actualSize(QSize(32, 32));
    const int w = size.width(), h = size.height(), W = width(), H = height();
    switch (m_nIconAlign)
    {
    case ICON_LEFT: return QRect(m_nFocusRectMargin, std::max(H / 2 - h / 2, 0), w, h);
    case ICON_RIGHT: return QRect(W - w - m_nFocusRectMargin, std::max(H / 2 - h / 2, 0), w, h);
    // A centred icon sits above the middle: with H 40 and h 16 its top is 20 - 16 = 4 and its
    // bottom 19, and paintEvent starts the caption at 20.
    default: return QRect(std::max(W / 2 - w / 2, 0), std::max(H / 2 - h, 0), w, h);
    }
}

void CXShadeButton2::SetIcon(const QIcon& icon, int align, const QIcon& down, const QIcon& highlight)
{
    // A null icon clears all three icons and returns without scheduling a repaint.
    m_hIcon = m_hIconDown = m_hIconHighlight = QIcon();
    if (icon.isNull())
        return;
    m_hIcon = icon;
    m_nIconAlign = align == ICON_LEFT || align == ICON_RIGHT ? align : ICON_CENTRE;
    // A missing pressed or hover icon falls back to the main one.
    m_hIconDown = down.isNull() ? icon : down;
    m_hIconHighlight = highlight.isNull() ? icon : highlight;
    update();
}

void CXShadeButton2::SetToolTipText(const QString& text, const QString& textChecked)
{
    m_strToolTip = text;
    m_strToolTipChecked = textChecked;
    UpdateToolTip();
}

void CXShadeButton2::UpdateToolTip()
{
    // The checked text is used only while the button is checked and the text is not empty.
    setToolTip(isChecked() && !m_strToolTipChecked.isEmpty() ? m_strToolTipChecked : m_strToolTip);
}

void CXShadeButton2::CutOutSiblings()
{
    m_bCutOutSiblings = true;
    UpdateCutOut();
    repaint();
}

void CXShadeButton2::UpdateCutOut()
{
    if (!m_bCutOutSiblings || !parentWidget())
        return;
    // The mask starts 6 pixels larger than the button on each side, in the button's own
    // coordinates.
    QRegion region(rect().adjusted(-6, -6, 6, 6));
    for (QObject* child : parentWidget()->children())
    {
        auto* sibling = qobject_cast<QWidget*>(child);
        // Only sibling widgets narrower than the button whose top-left corner lies inside it are
        // cut out; their geometry is mapped into the button's coordinates.
        if (!sibling || sibling == this || sibling->isWindow() || sibling->width() >= width() ||
            !geometry().contains(sibling->pos()))
            continue;
        region -= sibling->geometry().translated(-pos());
    }
    // The mask is set only when it changes, because this runs on every paint.
    if (region != mask())
        setMask(region);
}

int CXShadeButton2::ReleaseButton()
{
    // Clearing Qt's down state as well as the private flag makes the button repaint as released.
    if (isDown())
        setDown(false);
    m_bButtonDown = false;
    return 0;
}

// Every point of the widget rectangle counts as a hit on the button.
bool CXShadeButton2::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void CXShadeButton2::enterEvent(QEnterEvent* event)
{
    QPushButton::enterEvent(event);
    m_bTracking = true;
    update();
}

void CXShadeButton2::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    m_bTracking = false;
    update();
}

void CXShadeButton2::mousePressEvent(QMouseEvent* event)
{
    QPushButton::mousePressEvent(event);
    // The base handles the press first; the flag then marks that the left button is held down.
    if (event->button() == Qt::LeftButton)
        m_bButtonDown = true;
}

void CXShadeButton2::mouseReleaseEvent(QMouseEvent* event)
{
    // The flag is cleared before the base handler emits clicked, so connected slots already see
    // the button released.
    if (event->button() == Qt::LeftButton)
        m_bButtonDown = false;
    QPushButton::mouseReleaseEvent(event);
}

void CXShadeButton2::focusOutEvent(QFocusEvent* event)
{
    // Losing focus in the middle of a press releases the button so it does not stay down.
    ReleaseButton();
    QPushButton::focusOutEvent(event);
}

void CXShadeButton2::checkStateSet()
{
    // This runs on every check change, including calls to setChecked, so the tool tip and the face
    // follow the new state.
    QPushButton::checkStateSet();
    UpdateToolTip();
    update();
}

void CXShadeButton2::nextCheckState()
{
    // A radio button becomes checked; a check box toggles.
    if (m_nStyle == STYLE_RADIO)
        setChecked(true);
    else
        QPushButton::nextCheckState();
    UpdateToolTip();
}

CXShadeButton2::EFace CXShadeButton2::CurrentFace() const
{
    // Disabled takes priority over pressed or checked, and those take priority over hover.
    if (!isEnabled())
        return EFace::Disabled;
    if (isDown() || isChecked())
        return EFace::Down;
    return m_bTracking ? EFace::Over : EFace::Normal;
}

void CXShadeButton2::paintEvent(QPaintEvent*)
{
    // The faces are rebuilt lazily when their size no longer matches the widget.
    if (m_bShaded && QSize(m_Faces.normal.Width(), m_Faces.normal.Height()) != size())
        RebuildFaces();
    // Siblings may have moved or resized, so the cut-out mask is refreshed before painting.
    UpdateCutOut();
    QPainter p(this);
    const QPalette& pal = palette();
    const QRect item = rect();
    // The caption keeps clear of the focus margin plus 2 pixels at the sides, and of 2 pixels at
    // the top.
    QRect caption = item.adjusted(m_nFocusRectMargin + 2, 2, -(m_nFocusRectMargin + 2), 0);
    const EFace face = CurrentFace();
    // Pressed or checked shows the pressed icon, hover shows the highlight icon, and any other
    // state shows the main icon.
    const QIcon& icon = face == EFace::Down ? m_hIconDown : (m_bTracking && !m_hIconHighlight.isNull()) ? m_hIconHighlight : m_hIcon;
    if (!m_hIcon.isNull())
    {
        const QRect box = IconBox(m_hIcon);
        // A side icon moves the caption's near edge by the icon's width; a centred icon pushes the
        // caption below itself and lifts the caption's bottom off the focus margin.
        if (m_nIconAlign == ICON_LEFT)
            caption.setLeft(caption.left() + box.width());
        else if (m_nIconAlign == ICON_RIGHT)
            caption.setRight(caption.right() - box.width());
        else
        {
            caption.setTop(box.bottom() + 1);
            caption.setBottom(caption.bottom() - (m_nFocusRectMargin + 1));
        }
    }
    // Without a face image the rectangle is filled with the button colour; a pressed face is drawn
    // shifted by the border width.
    auto drawFace = [&](const QImage& image, int offset) {
        if (image.isNull())
            p.fillRect(item, pal.color(QPalette::Button));
        else
            p.drawImage(offset, offset, image);
    };
    const bool pushLike = m_nStyle == STYLE_PUSH;
    switch (face)
    {
    case EFace::Disabled:
        drawFace(m_imgDisabled, 0);
        if (!m_hIcon.isNull())
            m_hIcon.paint(&p, IconBox(m_hIcon), Qt::AlignCenter, QIcon::Disabled);
        if (m_nBorder && !m_bFlat)
            qDrawWinButton(&p, item, pal, false);
        break;
    case EFace::Normal:
    case EFace::Over:
        drawFace(face == EFace::Over ? m_imgOver : m_imgNormal, 0);
        if (!icon.isNull())
            icon.paint(&p, IconBox(m_hIcon));
        // A flat button shows its border only while hovered; the default button gets a sunken
        // panel with a raised frame one pixel inside it.
        if (m_nBorder && !(m_bFlat && !m_bTracking))
        {
            if (isDefault())
            {
                qDrawWinPanel(&p, item, pal, true);
                qDrawWinButton(&p, item.adjusted(1, 1, -1, -1), pal, false);
            }
            else if (m_bFlat)
                qDrawShadeRect(&p, item, pal, false, 1);
            else
                qDrawWinButton(&p, item, pal, false);
        }
        break;
    case EFace::Down:
        drawFace(m_imgDown, m_nBorder);
        if (!m_hIconDown.isNull())
            m_hIconDown.paint(&p, IconBox(m_hIcon).translated(pushLike ? 1 : 0, pushLike ? 1 : 0));
        if (pushLike)
            caption.translate(1, 1);
        if (m_nBorder)
        {
            if (m_bFlat)
                qDrawShadeRect(&p, item, pal, true, 1);
            else
                qDrawWinButton(&p, item, pal, true);
        }
        break;
    }
    if (hasFocus() && m_nFocusRectMargin >= 1 && !m_imgFocusH.isNull())
    {
        // The focus marks are the prebuilt strips laid along the inner rectangle: horizontal
        // strips one pixel in from the left at the top and bottom, vertical strips one pixel down
        // at the left and right.
        const QRect f = item.adjusted(m_nFocusRectMargin, m_nFocusRectMargin, -m_nFocusRectMargin, -m_nFocusRectMargin);
        p.drawImage(f.left() + 1, f.top(), m_imgFocusH);
        p.drawImage(f.left() + 1, f.bottom(), m_imgFocusH);
        p.drawImage(f.left(), f.top() + 1, m_imgFocusV);
        p.drawImage(f.right(), f.top() + 1, m_imgFocusV);
    }
    p.setFont(font());
    const int flags = Qt::AlignCenter | Qt::TextShowMnemonic;
    if (face == EFace::Disabled)
    {
        // Disabled text is drawn twice, first in the light colour one pixel down and right, then
        // in the disabled colour, for an etched look; the return skips the custom text colour.
        p.setPen(pal.color(QPalette::Light));
        p.drawText(caption.translated(1, 1), flags, text());
        p.setPen(pal.color(QPalette::Disabled, QPalette::Text));
        p.drawText(caption, flags, text());
        return;
    }
    // Enabled captions use the colour set through SetTextColor, which starts as the palette's
    // button text colour.
    p.setPen(m_rgbText);
    p.drawText(caption, flags, text());
}
