/*
 * Checks FindRiffChunk against RIFF files built in memory. A search with no parent finds the top
 * RIFF chunk by its form type. Searches inside a parent found earlier reach its subchunks, and a
 * LIST chunk is found by its list type and then serves as a parent itself. Damaged files either
 * give the chunk after a stepped-over small chunk or give nothing, and no search loops. The local
 * builders write sizes little-endian and pad odd chunks to an even length.
 */
#include "engines/media_info/riff_chunks.h"

#include <gtest/gtest.h>

namespace
{
std::string LE32(uint32_t v)
{
    std::string s(4, '\0');
    WriteLE32(reinterpret_cast<uint8_t*>(s.data()), v);
    return s;
}
std::string Chunk(const std::string& id, const std::string& data)
{
    std::string s = id + LE32(static_cast<uint32_t>(data.size())) + data;
    // Padding keeps the next chunk on an even offset. The "abc" chunk in Search takes 12 bytes,
    // not 11.
    if (data.size() % 2)
        s += '\0';
    return s;
}
std::string Riff(const std::string& type, const std::string& body)
{
    // The size counts the form type plus the body, so an empty body gives 4.
    return "RIFF" + LE32(static_cast<uint32_t>(4 + body.size())) + type + body;
}
} // namespace

TEST(RiffChunks, Search)
{
    const std::string wav = Riff("WAVE", Chunk("fmt ", std::string(16, 'f')) + Chunk("odd ", "abc") +
                                             Chunk("LIST", "INFO" + Chunk("ICMT", "hello")) +
                                             Chunk("data", "12345678"));
    CMemoryByteReader reader(wav);
    RiffChunk wave, chunk;
    ASSERT_TRUE(FindRiffChunk(reader, "WAVE", nullptr, wave));
    // The RIFF chunk's data starts after "RIFF", its size and "WAVE", which is 4 + 4 + 4 = 12.
    EXPECT_EQ(wave.nDataOffset, 12);
    EXPECT_STREQ(wave.szType, "WAVE");

    // Reaching "data" means stepping over the padded "odd " chunk and the whole LIST. Its data
    // lands at 12 + 24 + 12 + 26 + 8 = 82.
    ASSERT_TRUE(FindRiffChunk(reader, "data", &wave, chunk));
    EXPECT_EQ(chunk.nSize, 8u);
    EXPECT_EQ(wav.substr(size_t(chunk.nDataOffset), 8), "12345678");

    RiffChunk info;
    // "INFO" is the list type inside the LIST chunk, not a chunk id. The result bounds the search
    // for ICMT, whose 5 bytes are read without the pad byte.
    ASSERT_TRUE(FindRiffChunk(reader, "INFO", &wave, info));
    ASSERT_TRUE(FindRiffChunk(reader, "ICMT", &info, chunk));
    EXPECT_EQ(wav.substr(size_t(chunk.nDataOffset), chunk.nSize), "hello");

    // One case is a subchunk id that is not present. The other is a form type that differs from
    // the file's own.
    EXPECT_FALSE(FindRiffChunk(reader, "fact", &wave, chunk));
    EXPECT_FALSE(FindRiffChunk(reader, "AVI ", nullptr, chunk));
}

TEST(RiffChunks, MalformedFiles)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        const char* wanted;
    };
    // Sizes 0 and 3 are stepped over exactly; the "abc\0" supplies the pad byte of the 3-byte
    // chunk, so "data" still follows. A size far past the end of the parent ends the search, as do
    // a first chunk that is not "RIFF" and a file too short for its form type.
    const Case cases[] = {
        {"first chunk not RIFF", "RIFX" + LE32(100) + "WAVE" + Chunk("data", "xx"), "WAVE"},
        {"bad identifier", Riff("WAVE", "d\x01ta" + LE32(2) + "xx" + Chunk("data", "yy")), "data"},
        {"size below 4 (0)", Riff("WAVE", "junk" + LE32(0) + Chunk("data", "yy")), "data"},
        {"size below 4 (3)", Riff("WAVE", "junk" + LE32(3) + std::string("abc\0", 4) + Chunk("data", "yy")), "data"},
        {"chunk beyond the parent", Riff("WAVE", "junk" + LE32(0xFFFFFFF0u) + Chunk("data", "yy")), "data"},
        {"too short", "RIFF" + LE32(4), "WAVE"},
    };
    // Small chunks are stepped over exactly, never backwards; the others are
    // not found; none of them loops.
    const bool found[] = {false, false, true, true, false, false};
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        CMemoryByteReader reader(c.bytes);
        RiffChunk wave, chunk;
        // The form type is always searched first. A subchunk is searched only when that succeeds
        // and a chunk other than "WAVE" is wanted.
        bool ok = FindRiffChunk(reader, "WAVE", nullptr, wave);
        if (ok && std::string(c.wanted) != "WAVE")
            ok = FindRiffChunk(reader, c.wanted, &wave, chunk);
        EXPECT_EQ(ok, found[i]) << c.what;
        if (ok)
        {
            // Every found case places "yy" at the data offset, which proves the step landed
            // exactly on the data chunk.
            EXPECT_EQ(c.bytes.substr(size_t(chunk.nDataOffset), 2), "yy") << c.what;
        }
    }
}
