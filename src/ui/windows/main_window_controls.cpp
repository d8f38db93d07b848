/*
 * Builds the main windows' controls as children of one parent widget and records each under its id
 * in a map, so later calls address them by id alone. Each Add method creates, styles and registers
 * a widget, then hands it back for the caller's layout. The setters find the widget by id and act
 * only when it exists and is of a type they handle, so an unknown id is silently ignored. SetText
 * also counts, per id, how many times a text was set.
 */
#include "ui/windows/main_window_controls.h"

#include "ui/controls/colour_static.h"
#include "ui/controls/history_view.h"
#include "ui/controls/shade_button.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace
{
// Status texts: bold, 8 points. Buttons: bold 10-point captions on the soft
// bump shade, 20 % lighter under the mouse, half way to their colour.
constexpr int kStaticPoints = 8;
constexpr int kButtonPoints = 10;
constexpr int kButtonWeight = 700;
constexpr int kButtonGranularity = 0;
constexpr int kButtonHighlight = 20;
constexpr int kButtonColoring = 50;
} // namespace

QWidget* CMainWindowControls::AddColourStatic(int id, const QString& text, const QColor& textColour,
                                              const QColor& background)
{
    auto* label = new CXColorStatic(text, m_pParent);
    label->SetBold(1, false);
    label->SetFont(QString(), kStaticPoints, false);
    label->SetTextColor(textColour, false);
    // Without a colour of its own the text lies on the window's face.
    label->SetBackgroundColor(background.isValid() ? background : m_pParent->palette().color(QPalette::Window),
                              false);
    m_widgets[id] = label;
    return label;
}

QWidget* CMainWindowControls::AddShadedButton(int id, const QString& text, const QColor& colour,
                                              std::function<void()> onClick)
{
    auto* button = new CXShadeButton2(text, m_pParent);
    button->SetFont(QString(), kButtonPoints, kButtonWeight, false, false, false);
    // Two line spacings plus 16 pixels leave room for the two-line caption "Shift-F3\nPlay From".
    // With a 16-pixel line spacing, the minimum height is 48.
    button->setMinimumHeight(QFontMetrics(button->font()).lineSpacing() * 2 + 16);
    button->SetShade(SHS_SOFTBUMP, kButtonGranularity, kButtonHighlight, kButtonColoring, colour);
    // The guard lets callers pass an empty function, in which case the click does nothing.
    QObject::connect(button, &QPushButton::clicked, [fn = std::move(onClick)] {
        if (fn)
            fn();
    });
    // Reusing an id replaces the map entry; the older widget stays a child of the parent but can
    // no longer be reached by id.
    m_widgets[id] = button;
    return button;
}

QWidget* CMainWindowControls::AddHistoryView(int id)
{
    auto* edit = new CHistoryView(m_pParent);
    m_widgets[id] = edit;
    return edit;
}

QWidget* CMainWindowControls::AddLineEdit(int id)
{
    auto* edit = new QLineEdit(m_pParent);
    m_widgets[id] = edit;
    return edit;
}

QWidget* CMainWindowControls::AddButton(int id, const QString& text, std::function<void()> onClick)
{
    auto* button = new QPushButton(text, m_pParent);
    // Without auto-default, a focused plain button doesn't take Enter, so Enter keeps reaching the
    // window's default button.
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, [fn = std::move(onClick)] {
        if (fn)
            fn();
    });
    m_widgets[id] = button;
    return button;
}

void CMainWindowControls::SetText(int id, const QString& text)
{
    QWidget* w = Widget(id);
    // CXColorStatic is tried first, before the generic Qt types.
    if (auto* label = qobject_cast<CXColorStatic*>(w))
        label->SetWindowText(text);
    else if (auto* button = qobject_cast<QPushButton*>(w))
        button->setText(text);
    else if (auto* edit = qobject_cast<QPlainTextEdit*>(w))
        edit->setPlainText(text);
    else if (auto* line = qobject_cast<QLineEdit*>(w))
        line->setText(text);
    else
        return;
    // Counted only when one of the four types took the text; setting the same text again still
    // counts.
    ++m_updates[id];
}

QString CMainWindowControls::Text(int id) const
{
    QWidget* w = Widget(id);
    if (auto* label = qobject_cast<CXColorStatic*>(w))
        return label->WindowText();
    if (auto* button = qobject_cast<QPushButton*>(w))
        return button->text();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(w))
        return edit->toPlainText();
    if (auto* line = qobject_cast<QLineEdit*>(w))
        return line->text();
    // Empty for an unknown id or for a widget of any other type.
    return QString();
}

int CMainWindowControls::TextUpdates(int id) const
{
    auto it = m_updates.find(id);
    // 0 for an id whose text was never set.
    return it == m_updates.end() ? 0 : it->second;
}

void CMainWindowControls::SetVisible(int id, bool visible)
{
    if (QWidget* w = Widget(id))
        w->setVisible(visible);
}

void CMainWindowControls::SetEnabled(int id, bool enabled)
{
    if (QWidget* w = Widget(id))
        w->setEnabled(enabled);
}

void CMainWindowControls::ScrollToEnd(int id)
{
    // Only a CHistoryView scrolls; any other id is ignored.
    if (auto* edit = qobject_cast<CHistoryView*>(Widget(id)))
        edit->ScrollToNewest();
}

void CMainWindowControls::SetBuddy(int labelId, int fieldId)
{
    if (auto* label = qobject_cast<CXColorStatic*>(Widget(labelId)))
        label->SetBuddy(Widget(fieldId));
}

void CMainWindowControls::FixHeight(int id, int lines)
{
    auto* label = qobject_cast<CXColorStatic*>(Widget(id));
    if (!label)
        return;
    // The height is whole lines of the label's own font: 3 lines at a 15-pixel line spacing give
    // 45 pixels.
    label->setFixedHeight(QFontMetrics(label->Font()).lineSpacing() * lines);
    // The width comes from the layout, never from the text shown.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QWidget* CMainWindowControls::Widget(int id) const
{
    auto it = m_widgets.find(id);
    // nullptr for an unknown id.
    return it == m_widgets.end() ? nullptr : it->second;
}
