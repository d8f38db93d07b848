/*
 * Keeps the field's shown date and the model's own copy, which the month and day digit rules read,
 * in step.
 */
#include "ui/controls/date_edit.h"

#include "ui/controls/date_time_text.h"

namespace
{
// The field's own text while it shows no date.
const char* const kEmptyDateText = "01/01/1980";
} // namespace

CDateEdit2::CDateEdit2(QWidget* parent) : CMaskEdit2(parent)
{
    SetMask("00/00/0000", "__/__/____", "");
    m_Model.m_bIsDate = true;
}

void CDateEdit2::SetDate(const QDate& date)
{
    // Code 10 falls to MM/dd/yyyy; showZero keeps 12/30/1899 visible rather than blank.
    const QString text = FormatDateValue(date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime(), 10, true, true);
    m_Model.m_strText = text.isEmpty() ? kEmptyDateText : text.toStdString();
    SetWindowText(text);
}

QDate CDateEdit2::GetDate() const { return ParseDateText(WindowText()).date(); }

void CDateEdit2::ClearDate()
{
    SetWindowText(QString());
    m_Model.m_strText = kEmptyDateText;
}

// The own copy stays as it was.
void CDateEdit2::ClearText() { SetWindowText(QString()); }
