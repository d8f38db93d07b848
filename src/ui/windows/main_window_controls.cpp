#include "ui/windows/main_window_controls.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

namespace
{
QFont BoldFont(int points)
{
    QFont f;
    f.setBold(true);
    f.setPointSize(points);
    return f;
}
} // namespace

QWidget* CMainWindowControls::AddColourStatic(int id, const QString& text, const QColor& textColour,
                                              const QColor& background)
{
    auto* label = new QLabel(text, m_pParent);
    label->setFont(BoldFont(8));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, textColour);
    if (background.isValid())
    {
        pal.setColor(QPalette::Window, background);
        label->setAutoFillBackground(true);
    }
    label->setPalette(pal);
    m_widgets[id] = label;
    return label;
}

QWidget* CMainWindowControls::AddShadedButton(int id, const QString& text, const QColor& colour,
                                              std::function<void()> onClick)
{
    auto* button = new QPushButton(text, m_pParent);
    button->setFont(BoldFont(10));
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QString("QPushButton { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, "
                                  "stop:1 %2); border: 1px solid #404040; padding: 6px; }")
                              .arg(colour.lighter(130).name(), colour.darker(130).name()));
    QObject::connect(button, &QPushButton::clicked, [fn = std::move(onClick)] {
        if (fn)
            fn();
    });
    m_widgets[id] = button;
    return button;
}

QWidget* CMainWindowControls::AddHistoryView(int id)
{
    auto* edit = new QPlainTextEdit(m_pParent);
    edit->setReadOnly(true);
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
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
    if (auto* label = qobject_cast<QLabel*>(w))
        label->setText(text);
    else if (auto* button = qobject_cast<QPushButton*>(w))
        button->setText(text);
    else if (auto* edit = qobject_cast<QPlainTextEdit*>(w))
        edit->setPlainText(text);
    else if (auto* line = qobject_cast<QLineEdit*>(w))
        line->setText(text);
    else
        return;
    ++m_updates[id];
}

QString CMainWindowControls::Text(int id) const
{
    QWidget* w = Widget(id);
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    if (auto* button = qobject_cast<QPushButton*>(w))
        return button->text();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(w))
        return edit->toPlainText();
    if (auto* line = qobject_cast<QLineEdit*>(w))
        return line->text();
    return QString();
}

int CMainWindowControls::TextUpdates(int id) const
{
    auto it = m_updates.find(id);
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
    if (auto* edit = qobject_cast<QPlainTextEdit*>(Widget(id)))
        edit->verticalScrollBar()->setValue(edit->verticalScrollBar()->maximum());
}

QWidget* CMainWindowControls::Widget(int id) const
{
    auto it = m_widgets.find(id);
    return it == m_widgets.end() ? nullptr : it->second;
}
