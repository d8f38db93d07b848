/*
 * Bridges a QLineEdit and a CMaskEditModel. Before each masked edit PullFromWidget copies the
 * widget's text, caret and selection into the model; the model applies its rules; PushToWidget
 * writes the result back and beeps if the model's refusal count grew. While masking, key, paste,
 * input-method, context-menu and middle-button events all take that path; without a mask most fall
 * back to QLineEdit.
 */
#include "ui/controls/mask_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>

namespace
{
// Keys that move the caret or the selection and change no text.
bool IsNavigation(int key)
{
    switch (key)
    {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

// A text of Latin characters the typing rules know; others are refused.
bool ToAscii(const QString& text, std::string& out)
{
    out.clear();
    for (QChar c : text)
    {
        // Anything past '~' is refused; control characters pass here and meet the model's
        // printable checks.
        if (c.unicode() > 0x7e)
            return false;
        out += static_cast<char>(c.unicode());
    }
    return true;
}
} // namespace

CMaskEdit2::CMaskEdit2(QWidget* parent) : QLineEdit(parent)
{
    // Drops would put text in without the rules.
    setAcceptDrops(false);
    setDragEnabled(false);
}

void CMaskEdit2::SetMask(const char* mask, const char* prompt, const char* valid)
{
    m_Model.SetMask(mask, prompt, valid);
    setAttribute(Qt::WA_InputMethodEnabled, !m_Model.m_bUseMask);
}

void CMaskEdit2::SetWindowText(const QString& text)
{
    m_Model.SetWindowText(text.toStdString());
    PushToWidget(m_Model.Beeps());
}

QString CMaskEdit2::WindowText() const { return text(); }

void CMaskEdit2::PullFromWidget()
{
    const std::string shown = text().toStdString();
    // The model's SetWindowText also moves its caret to 0, so it runs only when the texts differ;
    // the selection is copied right after in either case.
    if (shown != m_Model.WindowText())
        m_Model.SetWindowText(shown);
    if (hasSelectedText())
        m_Model.SetSel(selectionStart(), selectionEnd());
    else
        m_Model.SetSel(cursorPosition(), cursorPosition());
}

void CMaskEdit2::PushToWidget(int beepsBefore)
{
    const QString shown = QString::fromStdString(m_Model.WindowText());
    // setText clears the widget's selection and moves its caret, so it runs only on a real change,
    // before the caret and selection are set.
    if (shown != text())
        setText(shown);
    if (m_Model.SelStart() != m_Model.SelEnd())
        setSelection(m_Model.SelStart(), m_Model.SelEnd() - m_Model.SelStart());
    else
        setCursorPosition(m_Model.Caret());
    if (m_Model.Beeps() != beepsBefore)
        QApplication::beep();
}

bool CMaskEdit2::TypeChar(char ch)
{
    PullFromWidget();
    const int beeps = m_Model.Beeps();
    const bool ok = m_Model.OnChar(ch);
    PushToWidget(beeps);
    return ok;
}

bool CMaskEdit2::PasteText(const QString& text)
{
    PullFromWidget();
    const int beeps = m_Model.Beeps();
    std::string ascii;
    bool ok = false;
    if (ToAscii(text, ascii))
        ok = m_Model.Paste(ascii);
    else if (m_Model.m_bUseMask)
        m_Model.CanCut(); // refused with a beep, as any text the mask cannot take
    else
    {
        // Without a mask non-Latin text goes straight into the line edit.
        insert(text);
        return true;
    }
    PushToWidget(beeps);
    return ok;
}

void CMaskEdit2::keyPressEvent(QKeyEvent* event)
{
    if (!m_Model.m_bUseMask || isReadOnly())
    {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    // Copy, select all, caret keys and Enter change no text, so the line edit handles them as
    // usual.
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::SelectAll) || IsNavigation(key) ||
        key == Qt::Key_Return || key == Qt::Key_Enter)
    {
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (event->matches(QKeySequence::Paste))
    {
        // Keyboard paste reads the clipboard here, so the text meets the rules.
        PasteText(QApplication::clipboard()->text());
        return;
    }
    if (event->matches(QKeySequence::Cut))
    {
        PullFromWidget();
        const int beeps = m_Model.Beeps();
        // Under a mask CanCut only beeps and refuses, so the text stays as it is.
        m_Model.CanCut();
        PushToWidget(beeps);
        return;
    }
    if (mods == Qt::NoModifier && (key == Qt::Key_Delete || key == Qt::Key_Insert))
    {
        PullFromWidget();
        const int beeps = m_Model.Beeps();
        // Insert is taken and does nothing.
        if (key == Qt::Key_Delete)
            m_Model.OnDeleteKey();
        PushToWidget(beeps);
        return;
    }
    if (mods == Qt::NoModifier && key == Qt::Key_Backspace)
    {
        // Backspace goes through the model's typing path as '\b'.
        TypeChar('\b');
        return;
    }
    const QString typed = event->text();
    // Only a single printable character with no Ctrl, Alt or Meta counts as typing; Shift is
    // allowed, so capitals arrive here.
    if (!(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) && typed.size() == 1 &&
        typed[0].isPrint())
    {
        std::string ascii;
        if (ToAscii(typed, ascii))
            TypeChar(ascii[0]);
        else
            QApplication::beep();
        return;
    }
    // Undo, redo, word deletion and other edits past the rules are swallowed;
    // keys a line edit does not use (function keys, Alt+letter) go on to the window.
    if ((mods & Qt::ControlModifier) || key == Qt::Key_Backspace || key == Qt::Key_Delete || key == Qt::Key_Insert)
        return;
    event->ignore();
}

void CMaskEdit2::inputMethodEvent(QInputMethodEvent* event)
{
    if (!m_Model.m_bUseMask)
    {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    // Only the finished text is pasted; preedit text is dropped.
    if (!event->commitString().isEmpty())
        PasteText(event->commitString());
    event->accept();
}

void CMaskEdit2::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_Model.m_bUseMask)
    {
        QLineEdit::contextMenuEvent(event);
        return;
    }
    // Copy, a paste through the rules, and select all: nothing else edits.
    QMenu menu(this);
    menu.addAction("&Copy", this, &QLineEdit::copy)->setEnabled(hasSelectedText());
    menu.addAction("&Paste", this, [this] { PasteText(QApplication::clipboard()->text()); })
        ->setEnabled(!isReadOnly() && !QApplication::clipboard()->text().isEmpty());
    menu.addSeparator();
    menu.addAction("Select All", this, &QLineEdit::selectAll)->setEnabled(!text().isEmpty());
    menu.exec(event->globalPos());
}

void CMaskEdit2::mouseReleaseEvent(QMouseEvent* event)
{
    // The middle button pastes the X selection past the rules: not while masking.
    if (m_Model.m_bUseMask && event->button() == Qt::MiddleButton)
    {
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}
