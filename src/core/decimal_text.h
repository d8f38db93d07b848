// Decimal numbers of command lines and settings, read as the C library's
// integer conversion reads them (leading blanks, an optional sign, digits up
// to the first other character; no number gives 0), except that a value
// beyond the type's range stops at its limit instead of wrapping.
#pragma once

#include <cstdint>
#include <string>

int32_t DecimalInt32(const std::string& text);
int64_t DecimalInt64(const std::string& text);
