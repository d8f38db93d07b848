// The controls of the main windows behind one small interface, addressed by
// their ids: coloured status texts (CXColorStatic), shaded buttons
// (CXShadeButton2), the history view, line edits and plain buttons.
#pragma once

#include <QColor>
#include <QString>
#include <functional>
#include <map>

class QWidget;
class QPushButton;
class QPlainTextEdit;

class CMainWindowControls
{
public:
    explicit CMainWindowControls(QWidget* parent) : m_pParent(parent) {}

    // A bold 8-point text in a colour (background: the parent's unless given).
    QWidget* AddColourStatic(int id, const QString& text, const QColor& textColour,
                             const QColor& background = QColor());
    // A bold button shaded in its colour; clicking it calls onClick.
    QWidget* AddShadedButton(int id, const QString& text, const QColor& colour, std::function<void()> onClick);
    // The read-only history view.
    QWidget* AddHistoryView(int id);
    // A one-line text entry.
    QWidget* AddLineEdit(int id);
    // A plain button; clicking it calls onClick.
    QWidget* AddButton(int id, const QString& text, std::function<void()> onClick);

    void SetText(int id, const QString& text);
    QString Text(int id) const;
    // How often the text of a control was set since it was made.
    int TextUpdates(int id) const;
    void SetVisible(int id, bool visible);
    void SetEnabled(int id, bool enabled);
    // Keeps the newest lines of the history view in sight.
    void ScrollToEnd(int id);
    // A label's mnemonic moves the focus to the field.
    void SetBuddy(int labelId, int fieldId);
    // A status text of a fixed height of whole lines, whatever it shows; its
    // width is the layout's.
    void FixHeight(int id, int lines);
    QWidget* Widget(int id) const;

private:
    QWidget* m_pParent;
    std::map<int, QWidget*> m_widgets;
    std::map<int, int> m_updates;
};
