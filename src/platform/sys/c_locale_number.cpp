/*
 * Parses doubles with strtod_l in one C locale made on first call, so the process locale never
 * matters.
 */
#include "platform/sys/c_locale_number.h"

#include <cstdlib>
#include <locale.h>

namespace sys
{
double ParseDoubleC(const std::string& text)
{
    static locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    return strtod_l(text.c_str(), nullptr, c);
}
} // namespace sys
