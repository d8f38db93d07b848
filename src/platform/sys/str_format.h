// printf-style formatting into std::string, so the system's own format texts
// stay verbatim. Use PRId64 for 64-bit values.
#pragma once

#include <cinttypes>
#include <cstdarg>
#include <string>

std::string StrFormat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string StrFormatV(const char* fmt, va_list args);
