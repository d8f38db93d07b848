// Decimal numbers of command lines, settings and clip metadata, read as the C
// library's integer conversion reads them: leading blanks, an optional sign,
// digits up to the first other character; no digits give 0. A value beyond
// the type's range stops at its limit instead of wrapping.
#pragma once

#include <cstdint>
#include <string>

int32_t DecimalInt32(const std::string& text);
int64_t DecimalInt64(const std::string& text);
