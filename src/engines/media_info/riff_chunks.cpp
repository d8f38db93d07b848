/*
 * Reads and writes little-endian numbers and searches RIFF chunks through a CByteReader.
 * FindRiffChunk reads each chunk's 12-byte head, matching lists by their type and other chunks by
 * their identifier. It steps from chunk to chunk by the even-padded size until the parent's room
 * runs out.
 */
#include "engines/media_info/riff_chunks.h"

#include <cctype>
#include <cstring>

uint32_t ReadLE32(const uint8_t* p)
{
    // Byte 0 is the lowest, so the bytes 2C 00 00 00 read as 44.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t ReadLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

void WriteLE32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

namespace
{
bool IsIdChar(uint8_t c) { return std::isalnum(c) || c == ' '; }
} // namespace

bool FindRiffChunk(CByteReader& reader, const char* wanted, const RiffChunk* parent, RiffChunk& found)
{
    int64_t pos = parent ? parent->nDataOffset : 0;
    int64_t room = parent ? int64_t(parent->nSize) : reader.Length();
    for (;;)
    {
        uint8_t head[12] = {};
        const size_t got = reader.ReadAt(pos, head, sizeof head);
        if (got < 8)
            return false;
        if (!parent && std::memcmp(head, "RIFF", 4) != 0)
            return false;
        for (int i = 0; i < 4; ++i)
            if (!IsIdChar(head[i]))
                return false;
        const uint32_t size = ReadLE32(head + 4);
        const bool bList = std::memcmp(head, "RIFF", 4) == 0 || std::memcmp(head, "LIST", 4) == 0;
        bool bMatch;
        // A list matches only when all 12 bytes were read and its size leaves room for the 4-byte
        // type.
        if (bList)
            bMatch = got == 12 && size >= 4 && std::memcmp(head + 8, wanted, 4) == 0;
        else
            bMatch = std::memcmp(head, wanted, 4) == 0;
        if (bMatch)
        {
            std::memcpy(found.szId, head, 4);
            found.nSize = size;
            if (bList)
                std::memcpy(found.szType, head + 8, 4);
            else
                found.szType[0] = 0;
            // A list's data begins behind its type, 12 bytes in; other chunks' data begins behind
            // the 8-byte head.
            found.nDataOffset = pos + (bList ? 12 : 8);
            return true;
        }
        if (!parent)
            return false;
        // The whole chunk, its size made even, counted from its start; done in
        // 64 bits from the chunk's own position so that a size below 4 cannot
        // wrap round.
        const int64_t total = 8 + int64_t(size) + (size & 1);
        // In a parent of size 100, a chunk of size 13 moves the search on by 8 + 13 + 1 = 22,
        // leaving 78. A chunk that reaches or passes the parent's end stops the search.
        if (total >= room)
            return false;
        room -= total;
        pos += total;
    }
}
