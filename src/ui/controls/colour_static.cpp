/*
 * Paints a label itself: a background fill, then either a centred 32-pixel icon or the text in its
 * own font and colour. The setters store a value and go through Redraw. The text and the buddy
 * together decide the mnemonic: UpdateShortcut re-registers it whenever either changes, and event
 * turns that shortcut into focus on the buddy.
 */
#include "ui/controls/colour_static.h"

#include "ui/controls/font_height.h"

#include <QEvent>
#include <QKeySequence>
#include <QPainter>
#include <QShortcutEvent>
#include <QStyle>

namespace
{
constexpr int kIconSize = 32;
} // namespace

CXColorStatic::CXColorStatic(const QString& text, QWidget* parent)
    : QWidget(parent), m_strText(text), m_font(font()), m_rgbText(palette().color(QPalette::ButtonText)),
      m_rgbBackground(palette().color(QPalette::Button))
{
    // paintEvent fills the whole rectangle itself, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CXColorStatic::Redraw(bool redraw)
{
    // Colour, font and icon can change the size hint, so layouts are told even when painting
    // waits.
    updateGeometry();
    if (redraw)
        repaint();
}

void CXColorStatic::SetTextColor(const QColor& colour, bool redraw)
{
    m_rgbText = colour;
    Redraw(redraw);
}

void CXColorStatic::SetBackgroundColor(const QColor& colour, bool redraw)
{
    m_rgbBackground = colour;
    Redraw(redraw);
}

void CXColorStatic::SetBold(int bold, bool redraw)
{
    m_bBold = bold;
    m_font.setWeight(bold > 0 ? QFont::Bold : QFont::Normal);
    Redraw(redraw);
}

void CXColorStatic::SetFont(const QFont& font, bool redraw)
{
    m_font = font;
    m_font.setWeight(m_bBold > 0 ? QFont::Bold : QFont::Normal);
    Redraw(redraw);
}

void CXColorStatic::SetFont(const QString& faceName, int pointSize, bool redraw)
{
    SetFont(FontOfPointSize(m_font, faceName, pointSize), redraw);
}

void CXColorStatic::SetIcon(const QIcon& icon, bool redraw)
{
    m_hIcon = icon;
    Redraw(redraw);
}

void CXColorStatic::SetWindowText(const QString& text)
{
    m_strText = text;
    UpdateShortcut();
    Redraw(true);
}

void CXColorStatic::SetBuddy(QWidget* buddy)
{
    m_pBuddy = buddy;
    UpdateShortcut();
    Redraw(true);
}

void CXColorStatic::UpdateShortcut()
{
    // Only one mnemonic is registered at a time: the old one is released first, and a text without
    // "&x" or a control without buddy leaves the id at 0.
    if (m_nShortcutId != 0)
        releaseShortcut(m_nShortcutId);
    m_nShortcutId = 0;
    const QKeySequence mnemonic = QKeySequence::mnemonic(m_strText);
    if (m_pBuddy && !mnemonic.isEmpty())
        m_nShortcutId = grabShortcut(mnemonic);
}

bool CXColorStatic::event(QEvent* event)
{
    if (event->type() == QEvent::Shortcut && m_nShortcutId != 0 &&
        static_cast<QShortcutEvent*>(event)->shortcutId() == m_nShortcutId)
    {
        // The buddy is held by QPointer, so it reads null once that widget is gone; the shortcut
        // is still consumed.
        if (m_pBuddy)
            m_pBuddy->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    return QWidget::event(event);
}

void CXColorStatic::SetTextStyle(Qt::Alignment horizontal, bool centreImage)
{
    m_nAlign = horizontal;
    m_bCentreImage = centreImage;
    update();
}

void CXColorStatic::SetMargins(int x, int y)
{
    m_nXMargin = x;
    m_nYMargin = y;
    update();
}

int CXColorStatic::TextFlags() const
{
    // With both bits set centre wins, e.g. AlignHCenter | AlignRight gives centred text.
    int flags = m_nAlign & Qt::AlignHCenter ? Qt::AlignHCenter : m_nAlign & Qt::AlignRight ? Qt::AlignRight : Qt::AlignLeft;
    if (m_bCentreImage)
        flags |= Qt::AlignVCenter | Qt::TextSingleLine;
    else
        flags |= Qt::AlignTop | Qt::TextWordWrap;
    if (m_pBuddy)
        flags |= style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, this) ? Qt::TextShowMnemonic
                                                                                  : Qt::TextHideMnemonic;
    return flags;
}

QSize CXColorStatic::sizeHint() const
{
    const QFontMetrics fm(m_font);
    // Measured as unwrapped lines in a large box, so the hint is the width the text wants; an icon
    // makes it at least 32 by 32.
    QRect r = fm.boundingRect(QRect(0, 0, 2000, 2000), TextFlags() & ~Qt::TextWordWrap, m_strText);
    if (!m_hIcon.isNull())
        r |= QRect(0, 0, kIconSize, kIconSize);
    return QSize(r.width() + m_nXMargin, std::max(r.height(), fm.height()) + m_nYMargin);
}

QSize CXColorStatic::minimumSizeHint() const
{
    const QFontMetrics fm(m_font);
    const int lines = static_cast<int>(m_strText.count('\n')) + 1;
    // Room for four average characters and for every line the text holds, e.g. "a\nb" needs two
    // line spacings.
    return QSize(fm.averageCharWidth() * 4, fm.lineSpacing() * lines + m_nYMargin);
}

void CXColorStatic::paintEvent(QPaintEvent*)
{
    ++m_nPaints;
    QPainter p(this);
    p.fillRect(rect(), m_rgbBackground);
    if (!m_hIcon.isNull())
    {
        // Centred in the control; the text is not drawn while an icon is set.
        m_hIcon.paint(&p, (width() - kIconSize) / 2, (height() - kIconSize) / 2, kIconSize, kIconSize);
        return;
    }
    p.setFont(m_font);
    p.setPen(m_rgbText);
    p.drawText(rect().translated(m_nXMargin, m_nYMargin), TextFlags(), m_strText);
}
