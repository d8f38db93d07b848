/*
 * Builds the standard OK/Cancel button box and names its buttons 1 and 2, so FindControl reaches
 * them by number like any other control.
 */
#include "ui/dialogs/dialog_controls.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

QDialogButtonBox* AddOkCancel(QDialog* dialog, const char* cancelText)
{
    auto* box = new QDialogButtonBox(dialog);
    QPushButton* ok = NamedControl(box->addButton("OK", QDialogButtonBox::AcceptRole), 1);
    QPushButton* cancel = NamedControl(box->addButton(cancelText, QDialogButtonBox::RejectRole), 2);
    // OK is the default button, so Enter in a field accepts the dialog.
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return box;
}
