/*
 * Checks that ToNativePath turns drive letters, UNC shares and POSIX names into native paths
 * through the table given to SetPathMappings.
 */
#include "platform/fs/path_map.h"

#include <gtest/gtest.h>

TEST(PathMap, TranslatesDrivesSharesAndPosixPaths)
{
    fsys::SetPathMappings({{"X:", "/srv/clips"},
                           {"\\\\server\\share", "/mnt/share/"},
                           {"\\\\server\\share\\deep", "/mnt/deep"}});
    struct Case
    {
        const char* in;
        const char* out;
    };
    // Roots match without regard to case, and the longer share mapping wins. A share matches only
    // up to a separator, so sharelong misses. Repeated separators collapse, unmapped roots give an
    // empty string, and relative names only get their backslashes turned into slashes.
    const Case cases[] = {
        {"X:\\clips\\a.mpg", "/srv/clips/clips/a.mpg"},
        {"x:/a.mpg", "/srv/clips/a.mpg"},
        {"X:", "/srv/clips"},
        {"X:\\\\double\\\\sep.mpg", "/srv/clips/double/sep.mpg"},
        {"\\\\server\\share\\a.mpg", "/mnt/share/a.mpg"},
        {"\\\\SERVER\\Share\\a.mpg", "/mnt/share/a.mpg"},
        {"\\\\server\\share\\deep\\b.mpg", "/mnt/deep/b.mpg"},
        {"\\\\server\\sharelong\\a.mpg", ""},
        {"Y:\\unmapped.mpg", ""},
        {"\\\\other\\share\\a.mpg", ""},
        {"/var/tmp//a.mpg", "/var/tmp/a.mpg"},
        {"relative\\name.txt", "relative/name.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fsys::ToNativePath(c.in), c.out) << c.in;
    fsys::SetPathMappings({});
    EXPECT_EQ(fsys::ToNativePath("X:\\a.mpg"), "");
}
