/*
 * Trims by moving index bounds inward past blanks and then taking one substring.
 */
#include "platform/sys/str_trim.h"

namespace
{
// The C locale's blanks, whatever locale the process runs in.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
} // namespace

std::string TrimBlanks(const std::string& text)
{
    size_t b = 0, e = text.size();
    while (b < e && IsBlank(text[b]))
        ++b;
    // The loop stops at b, so an all-blank text gives "" without running past the start.
    while (e > b && IsBlank(text[e - 1]))
        --e;
    return text.substr(b, e - b);
}

std::string TrimLeadingBlanks(const std::string& text)
{
    size_t b = 0;
    while (b < text.size() && IsBlank(text[b]))
        ++b;
    return text.substr(b);
}
