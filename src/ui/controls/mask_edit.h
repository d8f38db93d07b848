// CMaskEdit2: a one-line edit that takes typing only where its mask allows it
// (rules in mask_edit_model.h). Every way of changing the text goes through
// those rules: keys, paste (keyboard, context menu, input method) and the
// text setters; cut, undo, redo, drops and the middle-button paste are
// refused while masking is on, so no text shorter or other than the mask can
// reach the readers.
#pragma once

#include "ui/controls/mask_edit_model.h"

#include <QLineEdit>

class CMaskEdit2 : public QLineEdit
{
    Q_OBJECT
public:
    explicit CMaskEdit2(QWidget* parent = nullptr);

    // Mask, prompt and valid characters; each may be null (see CMaskEditModel::SetMask).
    void SetMask(const char* mask, const char* prompt, const char* valid);
    // Sets the shown text (not the field's own copy of it).
    void SetWindowText(const QString& text);
    QString WindowText() const;
    // Types one character as the operator would; false when refused.
    bool TypeChar(char ch);
    // Pastes a text through the typing rules; false (and nothing changes) when refused.
    bool PasteText(const QString& text);
    // How often the field refused a key with a beep.
    int Beeps() const { return m_Model.Beeps(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    CMaskEditModel m_Model;

private:
    // Brings the model's caret, selection and text to the widget's, and back.
    void PullFromWidget();
    void PushToWidget(int beepsBefore);
};
