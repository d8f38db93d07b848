/*
 * Table-driven tests for SplitRequestFilename, which splits a requested value into a folder and a
 * name, and for IsSafeCacheFilename, which decides whether a name may be used inside the cache
 * folder; each failing case prints its input.
 */
#include "core/request_filename.h"

#include <gtest/gtest.h>

TEST(RequestFilename, SplitsAtTheLastSeparator)
{
    struct Case
    {
        const char* value;
        const char* path;
        const char* name;
    };
    // A value with no separator is all name, and a trailing separator leaves an empty name.
    const Case cases[] = {
        {"a.mpg", "", "a.mpg"},
        {"\\\\server\\share\\clips\\a.mpg", "\\\\server\\share\\clips\\", "a.mpg"},
        {"X:\\clips\\a.mpg", "X:\\clips\\", "a.mpg"},
        {"X:/clips/a.mpg", "X:/clips/", "a.mpg"},
        {"ftp:\\\\h\\d\\|id|pw|\\a.mpg", "ftp:\\\\h\\d\\|id|pw|\\", "a.mpg"},
        {"\\a.mpg", "", "\\a.mpg"}, // a separator only at the first character does not split
        // a "/" in a password does not split a name in the Windows form
        {"ftp:\\\\h\\d\\|id|pa/ss|a.mpg", "ftp:\\\\h\\d\\", "|id|pa/ss|a.mpg"},
        {"ftp://h/d/|id|pw|/a.mpg", "ftp://h/d/|id|pw|/", "a.mpg"}, // no "\\": the last "/" splits
        {"/srv/clips/a.mpg", "/srv/clips/", "a.mpg"},
        {"X:\\clips\\", "X:\\clips\\", ""},
        {".", "", "."},
        {"", "", ""},
    };
    for (const Case& c : cases)
    {
        // Both outputs start as junk, so a case passes only if the call overwrites them, even with
        // empty strings.
        std::string path = "junk", name = "junk";
        SplitRequestFilename(c.value, path, name);
        EXPECT_EQ(path, c.path) << c.value;
        EXPECT_EQ(name, c.name) << c.value;
    }
}

TEST(RequestFilename, OnlyNamesInsideTheCacheFolderAreSafe)
{
    for (const char* good : {"a.mpg", "clip 01.avi", "...mpg", "a..b", "#1$.mov"})
        EXPECT_TRUE(IsSafeCacheFilename(good)) << good;
    // Refused: names that name no file, climb out of the folder, carry a drive, a separator, a
    // line break, a colon, a wildcard, or the "|" of the ftp credential form.
    for (const char* bad : {"", ".", "..", "a/b", "\\a", "C:a.mpg", "a\nb", "a\rb", "a:b", "*.mpg", "a?.mpg",
                            "|id|pa/ss|a.mpg", "ss99|a.mpg"})
        EXPECT_FALSE(IsSafeCacheFilename(bad)) << bad;
}
