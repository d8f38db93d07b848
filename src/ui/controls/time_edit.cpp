/*
 * Adds time formats to the mask edit. Setters pick the format's mask through ApplyFormat, build
 * the text with FormatTimeText and keep m_Model.m_strText equal to the shown text. Getters read
 * the parts back from the window text by character position. An unknown format code sends a
 * message to the installed handler, or a warning box when none is set, and SetTime then changes
 * nothing.
 */
#include "ui/controls/time_edit.h"

#include "common/time_helpers.h"
#include "ui/controls/date_time_text.h"
#include "ui/controls/time_edit_text.h"

#include <QApplication>
#include <QMessageBox>

CTimeEdit2::CTimeEdit2(QWidget* parent) : CMaskEdit2(parent)
{
    // Starts in the format 5 layout, HH:MM.
    SetMask("00:00", "__:__", "");
}

void CTimeEdit2::ReportCorruptFormat()
{
    const QString message = "Corrupt Time Format Specified!";
    if (m_fnMessage)
        m_fnMessage(message);
    else
        QMessageBox::warning(this, QApplication::applicationName(), message);
}

bool CTimeEdit2::ApplyFormat(int formatCode)
{
    const TimeFormatMask* format = FindTimeFormat(formatCode);
    if (!format)
    {
        ReportCorruptFormat();
        return false;
    }
    SetMask(format->pszMask, format->pszPrompt, "");
    return true;
}

void CTimeEdit2::SetTime(int hours, int minutes, int seconds, int subSecond, int formatCode)
{
    // The mask is set before the text, so an unknown code leaves both as they were; SetTime(1, 2,
    // 3, 45, 11) shows "01:02:03.45".
    if (!ApplyFormat(formatCode))
        return;
    m_Model.m_strText = FormatTimeText(hours, minutes, seconds, subSecond, formatCode);
    SetWindowText(QString::fromStdString(m_Model.m_strText));
}

void CTimeEdit2::SetTimeMs(int64_t ms, int formatCode)
{
    const TimeParts t = SplitTimeMs(ms);
    SetTime(t.nHours, t.nMinutes, t.nSeconds, t.nFrame, formatCode);
}

int64_t CTimeEdit2::GetTimeMs() const { return TimeTextToMs(WindowText().toStdString()); }
int CTimeEdit2::GetHours() const { return TimeTextHours(WindowText().toStdString()); }
int CTimeEdit2::GetMinutes() const { return TimeTextMinutes(WindowText().toStdString()); }
int CTimeEdit2::GetSeconds() const { return TimeTextSeconds(WindowText().toStdString()); }
int CTimeEdit2::GetHundredths() const { return TimeTextHundredths(WindowText().toStdString()); }
int CTimeEdit2::GetMilliseconds() const { return TimeTextMilliseconds(WindowText().toStdString()); }

void CTimeEdit2::SetDateTime(const QDateTime& value, int formatCode, bool timeAsZero)
{
    QString text;
    if (formatCode == 11 || formatCode == 12 || formatCode == 13)
    {
        // The time of day in the field's own layout (a date would not fit its mask).
        if (value.isValid())
        {
            const QTime t = value.time();
            const int ms = t.msec();
            // Code 11 keeps hundredths, 12 keeps milliseconds and 13 takes the frame at 29.97 per
            // second, so 12:34:56.789 with code 11 shows "12:34:56.78".
            const int sub = formatCode == 11 ? ms / 10 : formatCode == 12 ? ms : MsToFrame(ms, 29970);
            text = QString::fromStdString(FormatTimeText(t.hour(), t.minute(), t.second(), sub, formatCode));
        }
    }
    else
        text = FormatDateValue(value, formatCode, timeAsZero, true);
    // The text is stored before the mask is set, so an unknown code keeps the new text under the
    // old mask.
    m_Model.m_strText = text.toStdString();
    SetWindowText(text);
    if (formatCode == 8)
        ReportCorruptFormat(); // a date text in a time field: the mask stays as it was
    else
        ApplyFormat(formatCode);
}

QDateTime CTimeEdit2::GetDateTime() const { return ParseDateText(WindowText()); }

void CTimeEdit2::SetTimeText(const QString& text) { SetWindowText(text); }
