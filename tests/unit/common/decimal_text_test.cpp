#include "common/decimal_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

namespace
{
struct Case
{
    std::string text;
    int32_t n32;
    int64_t n64;
};

const Case kCases[] = {
    // Empty, blank and no digits at all.
    {"", 0, 0},
    {"   ", 0, 0},
    {"abc42", 0, 0},
    {"x1", 0, 0},
    // Signs: one, before the digits, nothing between.
    {"-17", -17, -17},
    {"+5", 5, 5},
    {"+", 0, 0},
    {"-", 0, 0},
    {"+-3", 0, 0},
    {"--1", 0, 0},
    {"- 5", 0, 0},
    {"-0", 0, 0},
    // Leading blanks of any kind; trailing blanks and junk end the number.
    {"  42", 42, 42},
    {"\t\n\v\f\r 7", 7, 7},
    {"  -17", -17, -17},
    {"42 ", 42, 42},
    {"42abc", 42, 42},
    {"  42x", 42, 42},
    {"12.9", 12, 12},
    {"1e3", 1, 1},
    {"0x10", 0, 0},
    {"007", 7, 7},
    {"1 2", 1, 1},
    {std::string("12\0" "34", 5), 12, 12},
    // The 32-bit edges: the 32-bit reader stops at its limits.
    {"2147483647", INT32_MAX, 2147483647LL},
    {"2147483648", INT32_MAX, 2147483648LL},
    {"-2147483648", INT32_MIN, -2147483648LL},
    {"-2147483649", INT32_MIN, -2147483649LL},
    {"4294967296", INT32_MAX, 4294967296LL},
    {"-4294967297", INT32_MIN, -4294967297LL},
    {"99999999999", INT32_MAX, 99999999999LL},
    {"-99999999999", INT32_MIN, -99999999999LL},
    {"5000000000", INT32_MAX, 5000000000LL},
    // The 64-bit edges: both stop at the limits, digits behind them count for nothing.
    {"9223372036854775807", INT32_MAX, INT64_MAX},
    {"9223372036854775808", INT32_MAX, INT64_MAX},
    {"-9223372036854775808", INT32_MIN, INT64_MIN},
    {"-9223372036854775809", INT32_MIN, INT64_MIN},
    {"99999999999999999999999", INT32_MAX, INT64_MAX},
    {"-99999999999999999999999x", INT32_MIN, INT64_MIN},
    {"000000000000000000000000042", 42, 42},
};
} // namespace

TEST(DecimalText, ReadsAsTheTableSays)
{
    for (const Case& c : kCases)
    {
        EXPECT_EQ(DecimalInt32(c.text), c.n32) << "'" << c.text << "'";
        EXPECT_EQ(DecimalInt64(c.text), c.n64) << "'" << c.text << "'";
    }
}
