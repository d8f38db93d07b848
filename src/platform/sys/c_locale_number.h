// Number text read in the C locale, whatever locale Qt or the user set.
#pragma once

#include <string>

namespace sys
{
// The C library's text-to-double conversion in the C locale; text that is not
// a number gives 0.0.
double ParseDoubleC(const std::string& text);
} // namespace sys
