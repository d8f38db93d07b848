// The station's tagged metadata block (the text of a RIFF "ICMT" chunk) and
// the "LIST"/"INFO" list that carries it inside a WAV or AVI file.
//
// Block: "KVRXBEGN" CR LF, one line per tag ("KVRXDESC:" value CR LF ...),
// then "KVRXENDL:". The 22 tagged values are, in order, the first 22 metadata
// texts of a clip header (Description .. ISRC).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace metadata_block
{
constexpr int kTagCount = 22;
// Of the tagged values, the first 16 (Description .. MDat) have "," read as "_".
constexpr int kCommaFreeCount = 16;
using TagValues = std::array<std::string, kTagCount>;

// The block text, values written as they stand.
std::string BuildTagText(const TagValues& values);

// Values read from a block text: each runs from behind its tag to the next
// CR and is trimmed of white space; a missing tag, a value without a CR
// behind it or an empty value reads as "". Commas in the first 16 become "_".
TagValues ParseTagText(const std::string& text);

// The "LIST"/"INFO"/"ICMT" list holding the block, padded to an even length.
std::string BuildMetadataList(const std::string& block);
} // namespace metadata_block
