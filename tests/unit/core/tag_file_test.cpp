/*
 * Writes each table text to a temporary file and checks how ReadTagFile reads it: each key is the
 * lower-cased chain of open tags, attributes included, and its value is the text after the
 * innermost tag. Every case starts from a map with a stale entry, so the expectations also show
 * that the map is replaced. Reading succeeds even for empty or broken text.
 */
#include "core/tag_file.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

using testsupport::TempDir;
using testsupport::WriteFile;

TEST(TagFile, TableOfNestedMalformedAndEmptyTexts)
{
    struct Case
    {
        const char* name;
        std::string text;
        TagMap expected;
    };
    // Leading blanks of a value go but trailing ones stay: " two" gives "two", while "value \r\n
    // " is kept whole. A value left empty, like the blanks after <Root> or a bare "<a>", adds no
    // key. The zero-byte text is built with its length of 17, so the zero and what follows it
    // reach the file.
    const Case cases[] = {
        {"root with two children",
         "<Root>\n  <A>one</A>\n  <B> two</B>\n</Root>\n",
         {{"<root><a>", "one"}, {"<root><b>", "two"}}},
        {"names lower-cased, later value wins",
         "<Server>first</Server><server>second</server>",
         {{"<server>", "second"}}},
        {"any closing name closes the innermost",
         "<a><b>x</zzz><c>y</c></a>",
         {{"<a><b>", "x"}, {"<a><c>", "y"}}},
        {"trailing blanks stay", "<a>value \r\n  </a>", {{"<a>", "value \r\n  "}}},
        {"three levels", "<a><b><c>deep</c></b></a>", {{"<a><b><c>", "deep"}}},
        {"attribute is part of the key", "<clip id=\"7\">x</clip>", {{"<clip id=\"7\">", "x"}}},
        {"empty tag skipped", "<><a>x</a>", {{"<a>", "x"}}},
        {"value of a parent before and after a child",
         "<a>head<b>x</b>tail</a>",
         {{"<a>", "head"}, {"<a><b>", "x"}}},
        {"no tags", "just text", {}},
        {"empty file", "", {}},
        {"ends inside a tag", "<a>x</a><b", {{"<a>", "x"}}},
        {"ends behind an opening tag", "<a>", {}},
        {"value runs to the end without a next tag", "<a>x</a><b>tail", {{"<a>", "x"}}},
        {"more closing than opening tags", "</a></b><c>x</c></c></c><d>y</d>", {{"<c>", "x"}, {"<d>", "y"}}},
        {"closing tag with a one-character path", "</a>", {}},
        {"greater-than before less-than", "a>b<c>x</c>", {{"<c>", "x"}}},
        {"text stops at a zero byte", std::string("<a>x</a>\0<b>y</b>", 17), {{"<a>", "x"}}},
    };
    TempDir dir;
    for (const Case& c : cases)
    {
        WriteFile(dir / "tags.xml", c.text);
        TagMap map{{"stale", "entry"}};
        EXPECT_TRUE(ReadTagFile(dir / "tags.xml", map)) << c.name;
        EXPECT_EQ(map, c.expected) << c.name;
    }
}

TEST(TagFile, MissingFileGivesFalseAndAnEmptyMap)
{
    TempDir dir;
    TagMap map{{"stale", "entry"}};
    EXPECT_FALSE(ReadTagFile(dir / "missing.xml", map));
    // A failed read still clears the map.
    EXPECT_TRUE(map.empty());
    EXPECT_FALSE(ReadTagFile(dir.Path(), map)); // a folder is no file
}
