#include "common/password_mask.h"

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
        {"x|id||y", "x|id||y"},
        {"", ""},
        // a malformed group (no third "|") hides the rest of its field only
        {"x|only|two", "x|only|****"},
        {"Filename=ftp:\\\\h\\|id|pw\\a.mpg;Level=Copy;", "Filename=ftp:\\\\h\\|id|****;Level=Copy;"},
        {"a|u|bad;b|u2|good|c", "a|u|****;b|u2|****|c"},
        {"one|pipe", "one|pipe"},
        // URL user info, with either separator; a port is no password
        {"ftp://bob:s3cret@host/dir/a.mpg", "ftp://bob:****@host/dir/a.mpg"},
        {"ftp:\\\\bob:s3c/ret@host\\a.mpg", "ftp:\\\\bob:****@host\\a.mpg"},
        {"ftp://host:2121/dir/a@b.mpg", "ftp://host:2121/dir/a@b.mpg"},
        {"C:\\clips\\a@b.mpg", "C:\\clips\\a@b.mpg"},
        {"get ftp://u:p@h/a then http://v:q@i/b", "get ftp://u:****@h/a then http://v:****@i/b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MaskPasswords(c.in), c.out) << c.in;
}
