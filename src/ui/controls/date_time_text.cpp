/*
 * Formats and reads the masked fields' date texts. Reading splits the text into a date word and a
 * time word and checks each part strictly before building a QDateTime.
 */
#include "ui/controls/date_time_text.h"

#include <QStringList>

namespace
{
// Whole text of 1..maxDigits digits; -1 otherwise.
int Number(const QString& text, int maxDigits)
{
    if (text.isEmpty() || text.size() > maxDigits)
        return -1;
    int value = 0;
    for (QChar c : text)
    {
        if (c < '0' || c > '9')
            return -1;
        // Digits only, so "1a" or "-1" give -1; at most four digits keep the value small.
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

QTime ParseTimePart(const QString& text)
{
    const QStringList parts = text.split(':');
    if (parts.size() < 2 || parts.size() > 3)
        return QTime();
    const int h = Number(parts[0], 2), m = Number(parts[1], 2), s = parts.size() == 3 ? Number(parts[2], 2) : 0;
    // The hour may be one digit, minutes and seconds must be two: "9:05" is valid, "9:5" is not.
    // QTime itself rejects 24:00 or 9:60.
    if (h < 0 || m < 0 || s < 0 || parts[1].size() != 2 || (parts.size() == 3 && parts[2].size() != 2))
        return QTime();
    return QTime(h, m, s);
}

QDate ParseDatePart(const QString& text)
{
    const QStringList parts = text.split('/');
    if (parts.size() != 3)
        return QDate();
    const int month = Number(parts[0], 2), day = Number(parts[1], 2);
    int year = Number(parts[2], 4);
    // A year of 1 or 3 digits is refused.
    if (month < 0 || day < 0 || year < 0 || (parts[2].size() != 2 && parts[2].size() != 4))
        return QDate();
    if (parts[2].size() == 2)
        year += year < 30 ? 2000 : 1900;
    // QDate rejects days that do not exist, such as 02/30/2021.
    return QDate(year, month, day);
}
} // namespace

QDateTime ZeroDateTime() { return QDateTime(QDate(1899, 12, 30), QTime(0, 0)); }

QString FormatDateValue(const QDateTime& value, int formatCode, bool timeAsZero, bool showZero)
{
    if (!value.isValid() || (value == ZeroDateTime() && !showZero))
        return QString();
    switch (formatCode)
    {
    case 8: return value.toString("MM/dd/yy");
    case 5: return value.toString("HH:mm");
    case 7: return timeAsZero ? QString("00:00:00") : value.toString("HH:mm:ss");
    default: return value.toString("MM/dd/yyyy");
    }
}

QDateTime ParseDateText(const QString& text)
{
    // Runs of blanks count as one, so "  07/04/2021   13:05 " gives two words.
    const QStringList words = text.trimmed().split(' ', Qt::SkipEmptyParts);
    if (words.size() == 1 && words[0].contains(':'))
    {
        const QTime t = ParseTimePart(words[0]);
        return t.isValid() ? QDateTime(ZeroDateTime().date(), t) : QDateTime();
    }
    if (words.isEmpty() || words.size() > 2)
        return QDateTime();
    const QDate d = ParseDatePart(words[0]);
    const QTime t = words.size() == 2 ? ParseTimePart(words[1]) : QTime(0, 0);
    if (!d.isValid() || !t.isValid())
        return QDateTime();
    return QDateTime(d, t);
}
