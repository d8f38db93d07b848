// The read-only history of command and reply lines. It keeps its newest line
// in sight: after every change of its text (by the window) and after every
// change of its size, for example when a command row appears below it.
#pragma once

#include <QPlainTextEdit>

class CHistoryView : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit CHistoryView(QWidget* parent = nullptr);
    void ScrollToNewest();

protected:
    void resizeEvent(QResizeEvent* event) override;
};
