// Date and time texts of the masked fields. A value is a QDateTime; an invalid
// one stands for "no value", and the zero value is the date origin 12/30/1899
// 00:00. Dates are always month/day/year, whatever the user's locale.
#pragma once

#include <QDateTime>
#include <QString>

// The date origin, 12/30/1899 00:00.
QDateTime ZeroDateTime();

// Empty for an invalid value, and for the zero value unless showZero; else by
// the code: 8 "MM/DD/YY", 5 "HH:MM", 7 "HH:MM:SS" (the text "00:00:00" when
// timeAsZero), any other "MM/DD/YYYY".
QString FormatDateValue(const QDateTime& value, int formatCode, bool timeAsZero, bool showZero);

// "M/D/YYYY" or "M/D/YY" (00-29 in this century, 30-99 in the last), with an
// optional time "H:MM[:SS]" after a blank, or a time alone (on the date
// origin). Anything else, or a date that does not exist, is invalid.
QDateTime ParseDateText(const QString& text);
