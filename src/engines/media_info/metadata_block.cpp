/*
 * Writes and reads the tagged metadata text and wraps it in a RIFF list. BuildTagText emits each
 * of the 22 values behind its fixed 9-character tag, and ParseTagText recovers them by searching
 * for each tag in turn. BuildMetadataList frames a block as a LIST chunk of type INFO that holds
 * one ICMT sub-chunk.
 */
#include "engines/media_info/metadata_block.h"
#include "platform/sys/str_trim.h"

#include <algorithm>
#include <cctype>

namespace metadata_block
{
namespace
{
const char* const kTags[kTagCount] = {
    "KVRXDESC:", "KVRXOUTC:", "KVRXLPLD:", "KVRXTPLD:", "KVRXSAVD:", "KVRXCATG:",
    "KVRXSTAT:", "KVRXARST:", "KVRXSTRT:", "KVRXSTOP:", "KVRXINTM:", "KVRXOTTM:",
    "KVRXINFD:", "KVRXOTFD:", "KVRXCDAT:", "KVRXMDAT:", "KVRXDAYP:", "KVRXISCI:",
    "KVRXTAG1:", "KVRXALBM:", "KVRXYEAR:", "KVRXISRC:",
};

void PutLE32(std::string& out, uint32_t v)
{
    // Lowest byte first, as RIFF sizes are little-endian.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
} // namespace

std::string BuildTagText(const TagValues& values)
{
    std::string text = "KVRXBEGN\r\n";
    for (int i = 0; i < kTagCount; ++i)
        text += std::string(kTags[i]) + values[i] + "\r\n";
    text += "KVRXENDL:";
    return text;
}

TagValues ParseTagText(const std::string& raw)
{
    // The chunk is read as text: it ends at its first zero byte (the pad).
    const std::string whole = raw.substr(0, raw.find('\0'));
    std::string text;
    // The text searched starts behind a "KVRXBEGN:" marker when one is present, otherwise behind
    // the first 8 characters.
    const size_t begin = whole.find("KVRXBEGN:");
    if (begin != std::string::npos)
        text = whole.substr(begin + 9);
    else if (whole.size() > 8)
        text = whole.substr(8);

    TagValues values;
    for (int i = 0; i < kTagCount; ++i)
    {
        const size_t at = text.find(kTags[i]);
        if (at == std::string::npos)
            continue;
        // Every tag is 9 characters long, so the value starts 9 characters past the match.
        const size_t from = at + 9;
        const size_t cr = text.find('\r', from);
        if (cr == std::string::npos)
            continue;
        values[i] = TrimBlanks(text.substr(from, cr - from));
        if (i < kCommaFreeCount)
            std::replace(values[i].begin(), values[i].end(), ',', '_');
    }
    return values;
}

std::string BuildMetadataList(const std::string& block)
{
    // The block size is rounded up to even. For example, 41 bytes give n = 42 and a LIST size
    // field of 54, which covers INFO, the ICMT head and the data. The list is 62 bytes in all, and
    // the resize adds one zero pad byte.
    const uint32_t n = static_cast<uint32_t>((block.size() + 1) & ~static_cast<size_t>(1));
    std::string list = "LIST";
    PutLE32(list, n + 12);
    list += "INFOICMT";
    PutLE32(list, n);
    list += block;
    list.resize(20 + n, '\0');
    return list;
}
} // namespace metadata_block
