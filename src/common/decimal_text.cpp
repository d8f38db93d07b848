#include "common/decimal_text.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

int32_t DecimalInt32(const std::string& text)
{
    return static_cast<int32_t>(std::clamp<long long>(DecimalInt64(text), INT32_MIN, INT32_MAX));
}

int64_t DecimalInt64(const std::string& text)
{
    // strtoll stops at LLONG_MIN and LLONG_MAX on overflow.
    return std::strtoll(text.c_str(), nullptr, 10);
}
