/*
 * A read-only, unwrapped, always-scrollable text view that shows its newest line by setting the
 * vertical scroll bar to its maximum.
 */
#include "ui/controls/history_view.h"

#include <QScrollBar>

CHistoryView::CHistoryView(QWidget* parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    // Long lines scroll sideways instead of wrapping.
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void CHistoryView::ScrollToNewest() { verticalScrollBar()->setValue(verticalScrollBar()->maximum()); }

void CHistoryView::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event); // sets the scroll range for the new size
    ScrollToNewest();
}
