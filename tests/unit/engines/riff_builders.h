// Small RIFF files built in memory for the header tests.
#pragma once

#include <string>

#include "engines/media_info/riff_chunks.h"

namespace riff
{
// Each byte string returned here is little-endian, which is how the RIFF reader expects sizes and
// fields.
inline std::string LE32(uint32_t v)
{
    std::string s(4, '\0');
    WriteLE32(reinterpret_cast<uint8_t*>(s.data()), v);
    return s;
}
// The low byte comes first, so 0x0102 becomes the bytes 02 01.
inline std::string LE16(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
inline std::string Chunk(const std::string& id, const std::string& data)
{
    // The size field counts only the data. An odd-sized chunk gets one pad byte that the size
    // leaves out, so Chunk("odd ", "abc") is 12 bytes with size 3.
    std::string s = id + LE32(static_cast<uint32_t>(data.size())) + data;
    if (data.size() % 2)
        s += '\0';
    return s;
}
inline std::string Riff(const std::string& type, const std::string& body)
{
    // The RIFF size covers the 4-byte form type plus the body, not the 8 bytes of "RIFF" and the
    // size itself.
    return "RIFF" + LE32(static_cast<uint32_t>(4 + body.size())) + type + body;
}
// A format chunk's data: tag, channels, rate, byte rate, block align, bits.
inline std::string Format(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t byteRate, uint16_t bits)
{
    // Block align is derived from the arguments. For example, 2 channels of 16 bits give 4.
    return LE16(tag) + LE16(channels) + LE32(rate) + LE32(byteRate) +
           LE16(static_cast<uint16_t>(channels * bits / 8)) + LE16(bits);
}
inline std::string PcmFormat(uint16_t channels, uint32_t rate, uint16_t bits)
{
    // The byte rate is rate times channels times bits / 8. For example, 48000 Hz stereo 16-bit
    // gives 192000.
    return Format(1, channels, rate, rate * channels * bits / 8, bits);
}
inline uint32_t ReadLE32At(const std::string& s, size_t at)
{
    // The caller must keep at + 4 within s.
    return ReadLE32(reinterpret_cast<const uint8_t*>(s.data()) + at);
}
} // namespace riff
