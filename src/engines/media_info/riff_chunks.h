// RIFF chunk search and the layout of the chunks the metadata writer walks.
// All numbers in a RIFF file are little-endian.
#pragma once

#include <cstdint>
#include <string>

#include "engines/media_info/byte_reader.h"

struct RiffChunk
{
    char szId[5] = {};    // chunk identifier
    uint32_t nSize = 0;   // chunk size field
    char szType[5] = {};  // form or list type ("RIFF", "LIST" chunks)
    int64_t nDataOffset = 0; // file position of the data (behind the type for lists)
};

uint32_t ReadLE32(const uint8_t* p);
uint16_t ReadLE16(const uint8_t* p);
void WriteLE32(uint8_t* p, uint32_t v);

// Finds the chunk (or, for "RIFF"/"LIST", the form or list type) "wanted".
// Without a parent only the file's first chunk is examined and it must be a
// "RIFF" chunk; with one, the parent's chunks are walked in order. A chunk
// with an identifier that is not letters, digits and spaces ends the search.
bool FindRiffChunk(CByteReader& reader, const char* wanted, const RiffChunk* parent, RiffChunk& found);
