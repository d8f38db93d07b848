// CDateEdit2: a masked field holding a date as MM/DD/YYYY; months can be
// typed as 00..12 and days as 00..31.
#pragma once

#include "ui/controls/mask_edit.h"

#include <QDate>

class CDateEdit2 : public CMaskEdit2
{
    Q_OBJECT
public:
    explicit CDateEdit2(QWidget* parent = nullptr);

    // Shows the date; an invalid one leaves the field empty.
    void SetDate(const QDate& date);
    // The shown date read as month/day/year; invalid when it is not one.
    QDate GetDate() const;
    // Empties the field; typing starts again from 01/01/1980.
    void ClearDate();
    // Empties the shown text only.
    void ClearText();
};
