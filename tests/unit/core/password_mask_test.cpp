#include "core/password_mask.h"

#include <gtest/gtest.h>

TEST(PasswordMask, MasksEveryCredentialGroup)
{
    struct Case
    {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"C 1 2 3 Queue Filename=ftp:\\\\h\\d\\|bob|s3cret|\\a.mpg;",
         "C 1 2 3 Queue Filename=ftp:\\\\h\\d\\|bob|****|\\a.mpg;"},
        {"a|u1|p1|b c|u2|p2|d", "a|u1|****|b c|u2|****|d"},
        {"no credentials here", "no credentials here"},
        {"x|only|two", "x|only|two"},
        {"x|id||y", "x|id||y"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MaskPasswords(c.in), c.out) << c.in;
}
