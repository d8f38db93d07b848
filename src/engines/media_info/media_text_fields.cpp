/*
 * Converts the text forms found in clip metadata: a seconds-and-hundredths time to milliseconds,
 * the week's 168 hourly day-part flags to and from 42 characters of four flags each, and a fade
 * name to its numeric type.
 */
#include "engines/media_info/media_text_fields.h"

#include <cctype>
#include <climits>
#include <strings.h>

namespace media_text
{
int32_t TimeTextToMs(const std::string& input)
{
    const std::string text = input.substr(0, 69);
    // Largest number of whole seconds that still fits with .99 behind it.
    constexpr int64_t kMaxSeconds = (INT32_MAX - 990) / 1000;
    int64_t seconds = 0;
    size_t i = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
    {
        seconds = seconds * 10 + (text[i] - '0');
        if (seconds > kMaxSeconds)
            seconds = kMaxSeconds;
    }
    int64_t ms = seconds * 1000;
    // A third decimal is ignored: "12.345" gives 12000 + 300 + 40 = 12340 ms.
    if (i < text.size() && text[i] == '.')
    {
        ++i;
        if (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        {
            ms += (text[i] - '0') * 100;
            ++i;
            if (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
                ms += (text[i] - '0') * 10;
        }
    }
    return static_cast<int32_t>(ms);
}

void DecodeDayParts(const std::string& text, DayPartFlags& flags)
{
    for (size_t c = 0; c < text.size() && c < static_cast<size_t>(kDayPartChars); ++c)
    {
        const unsigned value = static_cast<unsigned char>(text[c]);
        for (int bit = 0; bit < 4; ++bit)
            flags[c * 4 + bit] = (value >> bit) & 1u;
    }
}

std::string EncodeDayParts(const DayPartFlags& flags)
{
    std::string text(kDayPartChars, '\0');
    for (int c = 0; c < kDayPartChars; ++c)
    {
        int value = 0;
        for (int bit = 0; bit < 4; ++bit)
            if (flags[c * 4 + bit])
                value |= 1 << bit;
        // With flags 0 and 2 set, the value is 5 and the character is 0x45 ('E'); every character
        // falls between 0x40 and 0x4F.
        text[c] = static_cast<char>(0x40 + value);
    }
    return text;
}

int FadeTextToType(const std::string& text)
{
    struct Fade
    {
        const char* name;
        int type;
    };
    static const Fade kFades[] = {
        {"FADE", 1},     {"FADE UP", 1},
        {"FADE DOWN", 1}, {"TALKOVER", 2},
        {"TALK OVER previous cart", 2}, {"TALK OVER next cart", 2},
        {"EOM", 3},      {"End Of Music", 3},
    };
    for (const Fade& f : kFades)
        if (strcasecmp(text.c_str(), f.name) == 0)
            return f.type;
    return 0;
}
} // namespace media_text
