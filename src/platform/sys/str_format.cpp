/*
 * Formats into a 512-byte stack buffer and allocates only when vsnprintf reports a longer result.
 */
#include "platform/sys/str_format.h"

#include <cstdio>
#include <vector>

std::string StrFormatV(const char* fmt, va_list args)
{
    char small[512];
    va_list copy;
    // vsnprintf consumes a va_list, so the first pass uses a copy and args stays usable for the
    // second pass.
    va_copy(copy, args);
    int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0)
        return std::string();
    if (static_cast<size_t>(n) < sizeof small)
        return std::string(small, static_cast<size_t>(n));
    // For example, n = 700 needs 701 bytes for the terminating zero, which the string leaves out.
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), fmt, args);
    return std::string(big.data(), static_cast<size_t>(n));
}

std::string StrFormat(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string s = StrFormatV(fmt, args);
    va_end(args);
    return s;
}
