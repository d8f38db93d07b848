/*
 * Tests the little-endian field readers and writers in tagged, and the cache record of
 * CAudioFileHeader that is built from them. Writers append at a position they advance, and readers
 * advance the same kind of position, so each test checks the position as well as the value. A
 * tagged field is a 16-bit tag and a 16-bit length ahead of its value. Fields kept as raw blocks
 * are stored whole and written back. The record tests also check that values derived from the
 * texts are computed on reading, and that no read goes past the end it is given.
 */
#include "engines/media_info/tagged_fields.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engines/media_info/audio_file_header.h"
#include "support/manual_clock.h"

using H = CAudioFileHeader;

namespace
{
// Views the string's bytes in place, so the pointer is only good while the string lives unchanged.
const uint8_t* Bytes(const std::string& s)
{
    return reinterpret_cast<const uint8_t*>(s.data());
}

// Formats bytes as uppercase two-digit hex separated by single spaces; for example, "\x07\x00"
// gives "07 00". The buffer b holds two digits, the space and the terminator, and the last space
// is dropped.
std::string Hex(const std::string& s)
{
    std::string out;
    char b[4];
    for (unsigned char c : s)
    {
        std::snprintf(b, sizeof b, "%02X ", c);
        out += b;
    }
    if (!out.empty())
        out.pop_back();
    return out;
}

// Writes a field header from tag and length, then appends value as it is. The length is not
// checked against value, so the declared length can be more or less than the bytes that follow.
std::string Tagged(uint16_t tag, uint16_t length, const std::string& value)
{
    std::string s;
    uint64_t pos = 0;
    tagged::Write16(s, pos, tag);
    tagged::Write16(s, pos, length);
    return s + value;
}

} // namespace

TEST(TaggedFields, ValuesRoundTripWithTheirSizes)
{
    std::string buf;
    uint64_t pos = 0;
    tagged::Write8(buf, pos, -1);
    tagged::Write16(buf, pos, 0xBEEF);
    tagged::Write32(buf, pos, 0xDEADBEEF);
    tagged::Write64(buf, pos, -1234567890123LL);
    tagged::WriteDouble(buf, pos, 29.97);
    tagged::WriteBool(buf, pos, true);
    tagged::WriteText(buf, pos, "");
    tagged::WriteText(buf, pos, "clip");
    // 31 bytes in all: a bool takes two bytes, and each text takes its characters plus a zero
    // byte, so the empty text takes one.
    EXPECT_EQ(pos, 1u + 2 + 4 + 8 + 8 + 2 + 1 + 5);
    EXPECT_EQ(buf.size(), pos);

    pos = 0;
    const uint8_t* b = Bytes(buf);
    EXPECT_EQ(tagged::Read8(b, pos), -1); // 0xFF reads as a signed byte
    EXPECT_EQ(tagged::Read16(b, pos), 0xBEEF);
    EXPECT_EQ(tagged::Read32(b, pos), 0xDEADBEEFu);
    EXPECT_EQ(tagged::Read64(b, pos), -1234567890123LL);
    EXPECT_DOUBLE_EQ(tagged::ReadDouble(b, pos), 29.97);
    EXPECT_TRUE(tagged::ReadBool(b, pos));
    // The third argument is the end that the text may not be read past.
    EXPECT_EQ(tagged::ReadText(b, pos, buf.size()), "");
    EXPECT_EQ(pos, 26u); // the empty text took its zero byte
    EXPECT_EQ(tagged::ReadText(b, pos, buf.size()), "clip");
    EXPECT_EQ(pos, buf.size());

    // Any non-zero 16-bit value is true.
    const std::string two("\x00\x02", 2);
    pos = 0;
    EXPECT_TRUE(tagged::ReadBool(Bytes(two), pos));
}

TEST(TaggedFields, TaggedWritersUseTheLengthFieldsOfTheFormat)
{
    struct Case
    {
        const char* name;
        void (*write)(std::string&, uint64_t&);
        std::string expected;
    };
    // Each expected dump is the 16-bit tag and the 16-bit length, low byte first, then the value.
    // So 1000 becomes E8 03 00 00, a text's length counts its zero byte, and a bool is two bytes
    // long.
    const Case cases[] = {
        {"8-bit", [](std::string& b, uint64_t& p) { tagged::WriteTagged8(b, p, 7, 5); }, "07 00 01 00 05"},
        {"16-bit", [](std::string& b, uint64_t& p) { tagged::WriteTagged16(b, p, 7, 0x0102); },
         "07 00 02 00 02 01"},
        {"32-bit", [](std::string& b, uint64_t& p) { tagged::WriteTagged32(b, p, 20, 1000); },
         "14 00 04 00 E8 03 00 00"},
        {"64-bit", [](std::string& b, uint64_t& p) { tagged::WriteTagged64(b, p, 1, 2); },
         "01 00 08 00 02 00 00 00 00 00 00 00"},
        {"bool", [](std::string& b, uint64_t& p) { tagged::WriteTaggedBool(b, p, 3, true); },
         "03 00 02 00 01 00"},
        {"empty text", [](std::string& b, uint64_t& p) { tagged::WriteTaggedText(b, p, 4, ""); },
         "04 00 01 00 00"},
        {"text", [](std::string& b, uint64_t& p) { tagged::WriteTaggedText(b, p, 4, "ab"); },
         "04 00 03 00 61 62 00"},
        {"date",
         [](std::string& b, uint64_t& p) {
             // The date is a 16-bit year (2009 is D9 07) followed by one byte each for month, day,
             // hour, minute and second, seven bytes in all, while the length field says 4.
             tagged::WriteTaggedDateTime(b, p, 21, sys::FromLocalTime({2009, 3, 7, 14, 5, 9}));
         },
         "15 00 04 00 D9 07 03 07 0E 05 09"},
    };
    for (const Case& c : cases)
    {
        std::string buf;
        uint64_t pos = 0;
        c.write(buf, pos);
        EXPECT_EQ(Hex(buf), c.expected) << c.name;
        EXPECT_EQ(pos, buf.size()) << c.name;
    }
}

TEST(TaggedFields, DatesReadBackAndInvalidOnesGiveNoTime)
{
    std::string buf;
    uint64_t pos = 0;
    const std::time_t when = sys::FromLocalTime({2009, 3, 7, 14, 5, 9});
    tagged::WriteDateTime(buf, pos, when);
    // The field writer stores out-of-range values unchanged, here month 13, day 40, hour 25 and
    // minute and second 61.
    tagged::WriteDateTimeFields(buf, pos, {2024, 13, 40, 25, 61, 61});
    pos = 0;
    EXPECT_EQ(tagged::ReadDateTime(Bytes(buf), pos), when);
    EXPECT_EQ(pos, 7u);
    const uint64_t second = pos;
    // Reading the same bytes as fields returns them as stored, with no range check.
    const sys::LocalTime fields = tagged::ReadDateTimeFields(Bytes(buf), pos);
    EXPECT_EQ(fields.nMonth, 13);
    EXPECT_EQ(fields.nSecond, 61);
    pos = second;
    // As a time, the invalid fields give 0, but all seven bytes are still consumed, so the read
    // ends at 14.
    EXPECT_EQ(tagged::ReadDateTime(Bytes(buf), pos), 0);
    EXPECT_EQ(pos, 14u);
}

TEST(TaggedFields, TextWithoutZeroByteIsCutAtTheEnd)
{
    const std::string buf = "abcdef";
    uint64_t pos = 2;
    // The limit 4 stops the read at "cd" and leaves pos at the limit, not past it.
    EXPECT_EQ(tagged::ReadText(Bytes(buf), pos, 4), "cd");
    EXPECT_EQ(pos, 4u);
    // At the limit nothing is read and pos does not move, because there is no zero byte to take.
    EXPECT_EQ(tagged::ReadText(Bytes(buf), pos, 4), "");
    EXPECT_EQ(pos, 4u);
}

TEST(TaggedFields, RawFieldsAreKeptWholeAndWrittenBackLastFirst)
{
    const std::string a = Tagged(30, 5, "AAAAA");
    const std::string b = Tagged(31, 0, "");
    const std::string buf = a + b;
    std::vector<std::string> blocks;
    // KeepRawField is called after the 4-byte header has been read, with tag and length passed in,
    // yet it stores the field from its header on, so blocks[0] equals a.
    uint64_t pos = 4;
    tagged::KeepRawField(Bytes(buf), pos, 30, 5, blocks);
    EXPECT_EQ(pos, a.size());
    // Skips the second field's header, as a reader would after reading its tag and length.
    pos += 4;
    tagged::KeepRawField(Bytes(buf), pos, 31, 0, blocks);
    EXPECT_EQ(pos, buf.size());
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0], a);
    EXPECT_EQ(blocks[1].size(), 4u); // a raw field of length 0 keeps its header

    std::string out;
    pos = 0;
    // Kept blocks go out in the reverse of the order they were kept, so b comes before a.
    tagged::WriteKeptRawFields(out, pos, blocks);
    EXPECT_EQ(out, b + a);
    EXPECT_EQ(pos, out.size());
}

TEST(CacheRecord, WrittenHeaderReadsBackFieldForField)
{
    testsupport::ManualClock clock(1000, sys::FromLocalTime({2024, 5, 1, 12, 0, 0}));
    H written;
    written.m_strFilePath = "X:\\clips\\news.mpg";
    // Every text from Description to FileSizeAtIngest is written. The few set below need values
    // that their parsers accept.
    for (int i = H::Description; i <= H::FileSizeAtIngest; ++i)
        written.m_Texts[i] = "text " + std::to_string(i);
    written.m_Texts[H::IntroTime] = "2.5";
    written.m_Texts[H::FileDateAtIngest] = "03/07/2009 14:05:09";
    written.m_Texts[H::FileSizeAtIngest] = "123456789012";
    // DaltrevinStatus lies outside the written range, so it comes back empty.
    written.m_Texts[H::DaltrevinStatus] = "not in a record";
    written.LengthInMS = 60000;
    written.m_RefreshStamp = sys::FromLocalTime({2009, 3, 7, 14, 5, 9});
    written.m_ForeignCacheFields = {Tagged(30, 5, "AAAAA"), Tagged(40, 1, "B")};

    std::string buf = "pre"; // a record appends at the position given
    uint64_t pos = 3;
    ASSERT_TRUE(written.WriteCacheRecord(buf, pos));
    EXPECT_EQ(pos, buf.size());
    uint64_t at = 3;
    // The record starts with a 32-bit length of what follows it: the total less the 3 prefix bytes
    // and the 4 length bytes.
    EXPECT_EQ(tagged::Read32(Bytes(buf), at), buf.size() - 7);

    // Moving the clock between writing and reading shows that the read stamp comes from the clock,
    // not from the record.
    clock.Advance(5000);
    H read;
    // The stale entry shows that reading replaces the kept raw fields instead of adding to them.
    read.m_ForeignCacheFields = {"stale"};
    // Reading starts after the length, at 3 + 4 = 7.
    pos = 7;
    read.ReadCacheRecord(Bytes(buf), pos, buf.size());
    EXPECT_EQ(pos, buf.size());
    EXPECT_EQ(read.m_strFilePath, written.m_strFilePath);
    for (int i = H::Description; i <= H::FileSizeAtIngest; ++i)
        EXPECT_EQ(read.m_Texts[i], written.m_Texts[i]) << i;
    EXPECT_EQ(read.m_Texts[H::DaltrevinStatus], "");
    EXPECT_EQ(read.LengthInMS, 60000);
    // The raw fields come back in the reverse of the order they were written in.
    EXPECT_EQ(read.m_ForeignCacheFields,
              (std::vector<std::string>{Tagged(40, 1, "B"), Tagged(30, 5, "AAAAA")}));
    // Derived again: the stamp is the time of reading.
    EXPECT_EQ(read.m_RefreshStamp, clock.Now());
    // IntroTime "2.5" seconds gives 2500 ms, 60000 ms gives 60 s, and the date text is read month
    // first, so 03/07/2009 is 7 March 2009.
    EXPECT_EQ(read.m_nIntroMs, 2500);
    EXPECT_EQ(read.m_nLengthInSeconds, 60);
    EXPECT_EQ(read.m_nIngestSize, 123456789012LL);
    EXPECT_EQ(read.m_IngestDate, sys::FromLocalTime({2009, 3, 7, 14, 5, 9}));
}

TEST(CacheRecord, FieldsNeverReadPastTheRecordEnd)
{
    // Each record is copied into a buffer of exactly its size, so that the
    // address sanitizer sees any byte read behind it.
    auto read = [](const std::string& fields, H& h)
    {
        std::vector<uint8_t> exact(fields.begin(), fields.end());
        uint64_t pos = 0;
        h.ReadCacheRecord(exact.data(), pos, exact.size());
        EXPECT_EQ(pos, exact.size());
    };
    // The path field has tag 0 and length 6, which counts the zero byte after "a.mpg".
    const std::string path = Tagged(0, 6, std::string("a.mpg", 6));
    struct Case
    {
        const char* name;
        std::string fields;
        std::string path;
        int32_t length;
    };
    // A path or length that was read completely before a cut is kept. A cut length or date leaves
    // LengthInMS at 0 while the path survives. In the middle case, reading goes on past a raw
    // field and reaches the full 32-bit length, 10000. Seven date bytes are consumed although
    // their length says 0, since the path after them is still found.
    const Case cases[] = {
        {"text without zero byte", Tagged(0, 9, "a.mp"), "a.mp", 0},
        {"cut field header", path + "\x14", "a.mpg", 0},
        {"cut length", path + Tagged(20, 4, "\x10\x27"), "a.mpg", 0},
        {"cut date", path + Tagged(21, 4, "\xD9\x07\x03"), "a.mpg", 0},
        {"raw field longer than the record", path + Tagged(30, 500, "xy"), "a.mpg", 0},
        {"tag 30 in the middle",
         Tagged(30, 5, "12345") + path + Tagged(20, 4, std::string("\x10\x27\0\0", 4)), "a.mpg", 10000},
        {"date length field ignored", Tagged(21, 0, std::string(7, '\x01')) + path, "a.mpg", 0},
        {"empty", "", "", 0},
    };
    // Each case starts from a fresh header, so nothing left by an earlier case can satisfy its
    // checks.
    for (const Case& c : cases)
    {
        H h;
        read(c.fields, h);
        EXPECT_EQ(h.m_strFilePath, c.path) << c.name;
        EXPECT_EQ(h.LengthInMS, c.length) << c.name;
    }
}
