// CTimeEdit2: a masked field holding a time of day or a duration in one of
// the time formats 5 (HH:MM), 7 and 8 (HH:MM:SS), 11 (HH:MM:SS.hh),
// 12 (HH:MM:SS.mmm) and 13 (HH:MM:SS;FF, frames at 29.97 per second).
#pragma once

#include "ui/controls/mask_edit.h"

#include <QDateTime>
#include <cstdint>
#include <functional>

class CTimeEdit2 : public CMaskEdit2
{
    Q_OBJECT
public:
    explicit CTimeEdit2(QWidget* parent = nullptr);

    // Sets the format's mask and prompt and shows the time in it.
    void SetTime(int hours, int minutes, int seconds, int subSecond, int formatCode);
    // The time split into hours (not limited to 24), minutes, seconds and a
    // frame number, whatever the format; kept within 0 .. 99:59:59.
    void SetTimeMs(int64_t ms, int formatCode);
    // The shown time in milliseconds.
    int64_t GetTimeMs() const;
    int GetHours() const;
    int GetMinutes() const;
    int GetSeconds() const;
    int GetHundredths() const;
    int GetMilliseconds() const;

    // A date-time value: codes 5 and 7 show its time as HH:MM or HH:MM:SS
    // (flag set: 00:00:00); 11, 12 and 13 its time of day in that format.
    void SetDateTime(const QDateTime& value, int formatCode, bool timeAsZero);
    QDateTime GetDateTime() const;
    // Sets the shown text only.
    void SetTimeText(const QString& text);

    // Where the "Corrupt Time Format Specified!" message goes (a message box
    // unless replaced).
    void SetMessageHandler(std::function<void(const QString&)> handler) { m_fnMessage = std::move(handler); }

private:
    // Sets mask and prompt of the format; false (after the message) for an unknown code.
    bool ApplyFormat(int formatCode);
    void ReportCorruptFormat();

    std::function<void(const QString&)> m_fnMessage;
};
