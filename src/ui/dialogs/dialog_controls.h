// Dialog controls are found by their control id (kept as the widget's object
// name), so the handlers and tests address them as the resources number them.
#pragma once

#include <QString>
#include <QWidget>

class QDialog;
class QDialogButtonBox;

template <class W>
W* NamedControl(W* widget, int id)
{
    widget->setObjectName(QString::number(id));
    return widget;
}

template <class W>
W* FindControl(const QWidget* dialog, int id)
{
    return dialog->findChild<W*>(QString::number(id));
}

// "OK" (default, accepts) and "Cancel" (rejects), as ids 1 and 2.
QDialogButtonBox* AddOkCancel(QDialog* dialog, const char* cancelText = "Cancel");
