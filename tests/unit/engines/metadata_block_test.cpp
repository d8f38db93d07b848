/*
 * Checks the tagged-text metadata block. BuildTagText writes each TagValues field under its KVRX
 * tag, between a begin marker and an end marker. ParseTagText reads that text back, trimming
 * spaces, turning commas into underscores in the first fields and stopping at a zero byte.
 * BuildMetadataList wraps a block in a RIFF LIST/INFO/ICMT chunk padded to an even length.
 */
#include "engines/media_info/metadata_block.h"

#include <gtest/gtest.h>

#include "engines/media_info/riff_chunks.h"

using namespace metadata_block;

namespace
{
// Gives every field its own text, so a round trip that swapped or dropped a tag would fail the
// comparison.
TagValues Numbered()
{
    TagValues v;
    for (int i = 0; i < kTagCount; ++i)
        v[i] = "value " + std::to_string(i);
    return v;
}
} // namespace

TEST(MetadataBlock, BuildsTheTaggedTextAndReadsItBack)
{
    TagValues v = Numbered();
    const std::string text = BuildTagText(v);
    EXPECT_EQ(text.substr(0, 10), "KVRXBEGN\r\n");
    EXPECT_EQ(text.substr(10, 19), "KVRXDESC:value 0\r\nK");
    // The end tag closes the text with nothing after its colon.
    EXPECT_EQ(text.substr(text.size() - 9), "KVRXENDL:");
    EXPECT_EQ(ParseTagText(text), v);
}

TEST(MetadataBlock, ReadingRules)
{
    struct Case
    {
        const char* what;
        std::string text;
        int field;
        std::string value;
    };
    // Each case reads one field by index: field 15 is the last one where commas become
    // underscores, and field 16 is the first where they stay.
    const Case cases[] = {
        {"spaces trimmed", "KVRXBEGN\r\nKVRXDESC:  a b \t\r\n", 0, "a b"},
        {"commas in the first 16 fields", "KVRXBEGN\r\nKVRXMDAT:a,b,c\r\n", 15, "a_b_c"},
        {"commas kept behind them", "KVRXBEGN\r\nKVRXDAYP:a,b\r\n", 16, "a,b"},
        {"LF alone gives nothing", "KVRXBEGN\nKVRXDESC:abc\nKVRXOUTC:x\n", 0, ""},
        {"LF alone runs to a later CR", "KVRXBEGN\nKVRXDESC:abc\nKVRXOUTC:x\r\n", 0, "abc\nKVRXOUTC:x"},
        {"missing tag", "KVRXBEGN\r\nKVRXOUTC:x\r\n", 0, ""},
        {"no CR behind the value", "KVRXBEGN\r\nKVRXDESC:abc", 0, ""},
        {"begin tag with colon", "junk KVRXBEGN:KVRXISRC:code\r\n", 21, "code"},
        {"text ends at a zero byte", std::string("KVRXBEGN\r\nKVRXDESC:a\0KVRXOUTC:b\r\n", 33), 1, ""},
        {"too short", "KVRX", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseTagText(c.text)[c.field], c.value) << c.what;
}

TEST(MetadataBlock, ListLayoutOfOddAndEvenBlocks)
{
    for (const std::string& block : {std::string("abc"), std::string("abcd")})
    {
        const std::string list = BuildMetadataList(block);
        // The block size rounded up to even, so 3 gives 4 and 4 stays 4. The LIST size is that
        // plus 12 bytes: INFO, ICMT and the ICMT size word.
        const uint32_t n = (block.size() + 1) & ~1u;
        ASSERT_EQ(list.size(), 20 + n) << block;
        const auto* p = reinterpret_cast<const uint8_t*>(list.data());
        EXPECT_EQ(list.substr(0, 4), "LIST");
        EXPECT_EQ(ReadLE32(p + 4), n + 12);
        EXPECT_EQ(list.substr(8, 8), "INFOICMT");
        EXPECT_EQ(ReadLE32(p + 16), n);
        EXPECT_EQ(list.substr(20, block.size()), block);
        // An odd block gets one zero pad byte after it.
        if (block.size() % 2)
        {
            EXPECT_EQ(list.back(), '\0');
        }
    }
}
