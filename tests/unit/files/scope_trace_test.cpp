/*
 * Checks that each ScopeTrace writes a "starting." line when built and a closing line when it
 * ends. Each line is indented four spaces per level of one depth counter that every trace shares,
 * whatever its file. A trace with no file, or one whose file cannot be opened, writes nothing but
 * still counts a level. The third bar-separated field of a name is written as four stars.
 */
#include "files/scope_trace.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using testsupport::ReadFile;
using testsupport::TempDir;

TEST(ScopeTrace, NestedOperationsIndentAndShareOneDepth)
{
    TempDir dir;
    std::string a = dir / "a.log";
    std::string b = dir / "b.log";
    int base = ScopeTrace::Depth();
    {
        ScopeTrace outer(a, "Outer");
        {
            ScopeTrace silent("", "Silent"); // writes nothing, still counts
            EXPECT_EQ(ScopeTrace::Depth(), base + 2);
            ScopeTrace other(b, "Other");
        }
        ScopeTrace inner(a, "Inner ftp://h/|user|secret|/x");
    }
    EXPECT_EQ(ScopeTrace::Depth(), base);
    std::string ind(base * 4, ' ');
    EXPECT_EQ(ReadFile(a), ind + "Outer starting.\r\n" + ind + "    Inner ftp://h/|user|****|/x starting.\r\n" + ind +
                               "    Inner ftp://h/|user|****|/x.\r\n" + ind + "Outer.\r\n");
    // Other sits two levels below Outer, under Silent, so its lines carry base*4 plus 8 spaces.
    EXPECT_EQ(ReadFile(b), ind + "        Other starting.\r\n" + ind + "        Other.\r\n");
}

TEST(ScopeTrace, UnopenableFileIsSkipped)
{
    TempDir dir;
    int base = ScopeTrace::Depth();
    {
        ScopeTrace t(dir / "missing-folder/x.log", "Op");
        EXPECT_EQ(ScopeTrace::Depth(), base + 1);
    }
    EXPECT_EQ(ScopeTrace::Depth(), base);
}
