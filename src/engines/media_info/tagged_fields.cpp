/*
 * Reads and writes the little-endian values of tagged records, and each call moves a shared
 * position past what it touched. The readers index a raw byte pointer and check no bounds, except
 * ReadText, which stops at a given end. The writers grow a std::string as needed and can also
 * overwrite bytes already in it. Tagged writers put a 16-bit tag and a 16-bit length before each
 * value through WriteHeader. Fields with unknown tags are carried through unchanged as whole
 * blocks by KeepRawField and WriteKeptRawFields.
 */
#include "engines/media_info/tagged_fields.h"

#include <cstring>

namespace tagged
{
namespace
{
// Little-endian unsigned value of n bytes.
uint64_t ReadLittle(const uint8_t* buffer, uint64_t& position, int n)
{
    uint64_t value = 0;
    // Byte i is shifted left by 8*i, so the bytes 34 12 at the position give 0x1234 for n = 2. The
    // position advances by n whether or not the caller uses the value.
    for (int i = 0; i < n; ++i)
        value |= uint64_t(buffer[position + i]) << (8 * i);
    position += n;
    return value;
}

void WriteBytes(std::string& buffer, uint64_t& position, const void* bytes, size_t n)
{
    // The buffer grows only when the write runs past its end, so a writer can overwrite earlier
    // bytes in place as well as append.
    if (buffer.size() < position + n)
        buffer.resize(position + n);
    std::memcpy(buffer.data() + position, bytes, n);
    position += n;
}

void WriteLittle(std::string& buffer, uint64_t& position, uint64_t value, int n)
{
    uint8_t bytes[8];
    for (int i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    WriteBytes(buffer, position, bytes, n);
}

void WriteHeader(std::string& buffer, uint64_t& position, uint16_t tag, uint16_t length)
{
    // Tag first, then length, both 16-bit little-endian: tag 0x0102 with length 4 becomes the
    // bytes 02 01 04 00.
    Write16(buffer, position, tag);
    Write16(buffer, position, length);
}
} // namespace

int32_t Read8(const uint8_t* buffer, uint64_t& position)
{
    // The cast through int8_t sign-extends, so a stored byte FF reads as -1, and Write8 stores -1
    // as FF again.
    return static_cast<int8_t>(ReadLittle(buffer, position, 1));
}

uint16_t Read16(const uint8_t* buffer, uint64_t& position)
{
    return static_cast<uint16_t>(ReadLittle(buffer, position, 2));
}

uint32_t Read32(const uint8_t* buffer, uint64_t& position)
{
    return static_cast<uint32_t>(ReadLittle(buffer, position, 4));
}

int64_t Read64(const uint8_t* buffer, uint64_t& position)
{
    // Stored values above 0x7FFFFFFFFFFFFFFF come back negative, which matches Write64's cast of
    // negative values to unsigned.
    return static_cast<int64_t>(ReadLittle(buffer, position, 8));
}

double ReadDouble(const uint8_t* buffer, uint64_t& position)
{
    const uint64_t bits = ReadLittle(buffer, position, 8);
    double value;
    // memcpy moves the 64 bits unchanged into the double instead of converting the integer's
    // numeric value.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool ReadBool(const uint8_t* buffer, uint64_t& position)
{
    // Two bytes are consumed and any nonzero pair counts as true, so 00 01 reads as true, although
    // WriteBool only ever writes 01 00.
    return Read16(buffer, position) != 0;
}

sys::LocalTime ReadDateTimeFields(const uint8_t* buffer, uint64_t& position)
{
    sys::LocalTime t;
    // Two bytes of year, then five signed bytes, seven bytes in all, which matches kDateTimeBytes.
    t.nYear = static_cast<int16_t>(Read16(buffer, position));
    t.nMonth = Read8(buffer, position);
    t.nDay = Read8(buffer, position);
    t.nHour = Read8(buffer, position);
    t.nMinute = Read8(buffer, position);
    t.nSecond = Read8(buffer, position);
    return t;
}

std::time_t ReadDateTime(const uint8_t* buffer, uint64_t& position)
{
    const sys::LocalTime t = ReadDateTimeFields(buffer, position);
    // Fields out of range would be carried into other fields by the calendar
    // conversion; such a date stands for no time at all.
    const bool valid = t.nYear >= 1900 && t.nYear <= 9999 && t.nMonth >= 1 && t.nMonth <= 12 && t.nDay >= 1 &&
                       t.nDay <= 31 && t.nHour >= 0 && t.nHour <= 23 && t.nMinute >= 0 && t.nMinute <= 59 &&
                       t.nSecond >= 0 && t.nSecond <= 60;
    return valid ? sys::FromLocalTime(t) : 0;
}

std::string ReadText(const uint8_t* buffer, uint64_t& position, uint64_t end)
{
    if (position >= end)
        return {};
    const uint8_t* start = buffer + position;
    // The search stops at end, so a text with no zero byte never reads past it. For example, the
    // bytes 61 62 00 63 with end 4 give "ab" and leave the position at 3, while 61 62 with end 2
    // give "ab" at position 2.
    const void* zero = std::memchr(start, 0, end - position);
    const uint64_t n = zero ? static_cast<const uint8_t*>(zero) - start : end - position;
    std::string text(reinterpret_cast<const char*>(start), n);
    position += zero ? n + 1 : n;
    return text;
}

void KeepRawField(const uint8_t* buffer, uint64_t& position, uint16_t tag, uint16_t length,
                  std::vector<std::string>& blocks)
{
    std::string block;
    // The block gets its own write position starting at 0, so the header lands at the block's
    // start. The caller's position moves only by the value's length, because the caller has
    // already consumed the header.
    uint64_t at = 0;
    WriteHeader(block, at, tag, length);
    // Nothing here checks that length bytes remain in the record; the caller has to make sure of
    // it.
    block.append(reinterpret_cast<const char*>(buffer + position), length);
    blocks.push_back(std::move(block));
    position += length;
}

void Write8(std::string& buffer, uint64_t& position, int32_t value)
{
    WriteLittle(buffer, position, uint8_t(value), 1);
}
void Write16(std::string& buffer, uint64_t& position, uint16_t value)
{
    WriteLittle(buffer, position, value, 2);
}
void Write32(std::string& buffer, uint64_t& position, uint32_t value)
{
    WriteLittle(buffer, position, value, 4);
}

void Write64(std::string& buffer, uint64_t& position, int64_t value)
{
    WriteLittle(buffer, position, static_cast<uint64_t>(value), 8);
}

void WriteDouble(std::string& buffer, uint64_t& position, double value)
{
    uint64_t bits;
    // The same bit copy as ReadDouble in reverse, so a value round-trips exactly, NaN payloads
    // included.
    std::memcpy(&bits, &value, sizeof bits);
    WriteLittle(buffer, position, bits, 8);
}

void WriteBool(std::string& buffer, uint64_t& position, bool value)
{
    Write16(buffer, position, value ? 1 : 0);
}

void WriteDateTimeFields(std::string& buffer, uint64_t& position, const sys::LocalTime& value)
{
    Write16(buffer, position, static_cast<uint16_t>(value.nYear));
    Write8(buffer, position, value.nMonth);
    Write8(buffer, position, value.nDay);
    Write8(buffer, position, value.nHour);
    Write8(buffer, position, value.nMinute);
    Write8(buffer, position, value.nSecond);
}

void WriteDateTime(std::string& buffer, uint64_t& position, std::time_t value)
{
    // The time is converted to local calendar fields, and ReadDateTime turns them back with
    // FromLocalTime. A record written in one local time zone and read in another therefore gives a
    // different time.
    WriteDateTimeFields(buffer, position, sys::ToLocalTime(value));
}

void WriteText(std::string& buffer, uint64_t& position, const std::string& text)
{
    // Writing size() + 1 bytes from c_str() includes the terminating zero that ReadText stops at,
    // so a text with a zero byte inside reads back cut at that zero.
    WriteBytes(buffer, position, text.c_str(), text.size() + 1);
}

void WriteTagged8(std::string& buffer, uint64_t& position, uint16_t tag, int32_t value)
{
    WriteHeader(buffer, position, tag, 1);
    Write8(buffer, position, value);
}

void WriteTagged16(std::string& buffer, uint64_t& position, uint16_t tag, uint16_t value)
{
    WriteHeader(buffer, position, tag, 2);
    Write16(buffer, position, value);
}

void WriteTagged32(std::string& buffer, uint64_t& position, uint16_t tag, uint32_t value)
{
    WriteHeader(buffer, position, tag, 4);
    Write32(buffer, position, value);
}

void WriteTaggedDateTime(std::string& buffer, uint64_t& position, uint16_t tag, std::time_t value)
{
    // The header says 4 while WriteDateTime puts 7 bytes, so a reader that skipped by the length
    // field would land 3 bytes short.
    WriteHeader(buffer, position, tag, kDateTimeLengthField);
    WriteDateTime(buffer, position, value);
}

void WriteTagged64(std::string& buffer, uint64_t& position, uint16_t tag, int64_t value)
{
    WriteHeader(buffer, position, tag, 8);
    Write64(buffer, position, value);
}

void WriteTaggedDouble(std::string& buffer, uint64_t& position, uint16_t tag, double value)
{
    WriteHeader(buffer, position, tag, 8);
    WriteDouble(buffer, position, value);
}

void WriteTaggedBool(std::string& buffer, uint64_t& position, uint16_t tag, bool value)
{
    WriteHeader(buffer, position, tag, 2);
    WriteBool(buffer, position, value);
}

void WriteTaggedText(std::string& buffer, uint64_t& position, uint16_t tag, const std::string& text)
{
    // The length field keeps its low 16 bits; readers find a text's end by its zero byte.
    WriteHeader(buffer, position, tag, static_cast<uint16_t>(text.size() + 1));
    WriteText(buffer, position, text);
}

void WriteKeptRawFields(std::string& buffer, uint64_t& position, const std::vector<std::string>& blocks)
{
    // Walking the vector backwards writes blocks kept later before those kept earlier; each block
    // already holds its own header.
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
        WriteBytes(buffer, position, it->data(), it->size());
}
} // namespace tagged
