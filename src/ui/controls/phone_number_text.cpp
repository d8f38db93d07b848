/*
 * Converts between typed phone texts and the field's layout: one strips a text down to digits, the
 * other inserts separators by output position.
 */
#include "ui/controls/phone_number_text.h"

#include <cctype>

std::string GetPhoneDigits(const std::string& text)
{
    if (text.size() < 7)
        return text;
    const size_t start = text.compare(0, 2, "1-") == 0 ? 2 : 0;
    std::string digits;
    for (size_t i = start; i < text.size() && digits.size() < 14; ++i)
        if (std::isdigit(static_cast<unsigned char>(text[i])))
            digits += text[i];
    return digits;
}

std::string FormatPhoneNumber(const std::string& digits, const std::string& areaCode)
{
    const std::string number = digits.size() == 7 ? areaCode + digits : digits;
    std::string out;
    for (size_t next = 0; next < number.size();)
    {
        // The separator is chosen by the output length so far, so positions 3, 7 and 12 get "-",
        // "-" and "x"; "5551234567" becomes "555-123-4567" and the loop ends before any "x".
        const size_t pos = out.size();
        if (pos == 3 || pos == 7)
            out += '-';
        else if (pos == 12)
            out += 'x';
        else
            out += number[next++];
    }
    return out;
}
