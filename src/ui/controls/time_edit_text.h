// The texts of a time field: the masks of its time formats, the text of a
// time in a format, and the time read back from a field's text. Plain C++,
// so the rules can be checked without widgets.
#pragma once

#include <cstdint>
#include <string>

struct TimeFormatMask
{
    const char* pszMask;   // "0" a digit, anything else fixed
    const char* pszPrompt; // "_" where the operator types
};

// The mask of a time format code (5, 7, 8, 11, 12, 13); null for any other.
const TimeFormatMask* FindTimeFormat(int formatCode);

// "%02d:%02d[:%02d[.%02d|.%03d|;%02d]]" by the format; each part is kept
// within the digits its field holds, so the text always fits the mask.
// Empty for an unknown code.
std::string FormatTimeText(int hours, int minutes, int seconds, int subSecond, int formatCode);

// The parts of a time in milliseconds as a field shows it: hours (0..99),
// minutes, seconds and the sub-second part as a frame number at 29.97 frames
// per second. Negative times count as 0; times past 99:59:59.999 as that.
struct TimeParts
{
    int nHours, nMinutes, nSeconds, nFrame;
};
TimeParts SplitTimeMs(int64_t ms);

// Readers of a field's text by position; a part the text does not reach is 0.
int TimeTextHours(const std::string& text);     // characters 0-1
int TimeTextMinutes(const std::string& text);   // characters 3-4
int TimeTextSeconds(const std::string& text);   // characters 6-7
int TimeTextHundredths(const std::string& text); // characters 9-10
int TimeTextMilliseconds(const std::string& text); // up to 3 characters from 9
// The whole time in milliseconds: after ";" the two characters at 9 are
// frames at 29.97 frames per second, otherwise up to three are milliseconds.
int64_t TimeTextToMs(const std::string& text);
