// Length, format and metadata block of a WAV file.
#include "engines/media_info/audio_file_header.h"

#include <algorithm>

#include "engines/media_info/byte_reader.h"
#include "engines/media_info/metadata_block.h"
#include "engines/media_info/riff_chunks.h"

bool CAudioFileHeader::ReadWavChunks(CByteReader& reader)
{
    RiffChunk wave, fmt, data;
    if (!FindRiffChunk(reader, "WAVE", nullptr, wave) || !FindRiffChunk(reader, "fmt ", &wave, fmt))
        return false;
    // The chunk is read into the format buffer as far as the buffer goes; the
    // fields used lie in its first 16 bytes.
    m_FormatBuffer.fill(0);
    const size_t want = std::min<size_t>(fmt.nSize, m_FormatBuffer.size());
    if (reader.ReadAt(fmt.nDataOffset, m_FormatBuffer.data(), want) < want)
        return false;
    const uint8_t* f = m_FormatBuffer.data();
    const uint16_t formatTag = ReadLE16(f);
    const uint16_t channels = ReadLE16(f + 2);
    const uint32_t samplesPerSec = ReadLE32(f + 4);
    const uint32_t avgBytesPerSec = ReadLE32(f + 8);
    const uint16_t bitsPerSample = ReadLE16(f + 14);
    if (formatTag == 1)
        m_FormatBuffer[16] = m_FormatBuffer[17] = 0; // PCM has no extra format bytes
    m_nSampleRate = samplesPerSec;

    if (!FindRiffChunk(reader, "data", &wave, data))
        return false;
    const int64_t present = std::max<int64_t>(0, reader.Length() - data.nDataOffset);
    const int64_t dataSize = std::min<int64_t>(data.nSize, present);
    const int64_t bytesPerSecond = formatTag == 1
                                       ? int64_t((channels * bitsPerSample + 7) / 8) * samplesPerSec
                                       : int64_t(avgBytesPerSec);
    // A format that gives no byte rate leaves the length unknown.
    if (bytesPerSecond <= 0)
        return false;
    LengthInMS = static_cast<int32_t>(std::min<int64_t>(dataSize * 1000 / bytesPerSecond, INT32_MAX));

    RiffChunk info, comment;
    if (FindRiffChunk(reader, "INFO", &wave, info) && FindRiffChunk(reader, "ICMT", &info, comment))
    {
        // The comment is read only as far as the file holds it.
        const int64_t available = std::max<int64_t>(0, reader.Length() - comment.nDataOffset);
        std::string text(static_cast<size_t>(std::min<int64_t>(comment.nSize, available)), '\0');
        text.resize(reader.ReadAt(comment.nDataOffset, text.data(), text.size()));
        const metadata_block::TagValues values = metadata_block::ParseTagText(text);
        for (int i = 0; i < metadata_block::kTagCount; ++i)
            m_Texts[i] = values[i];
    }
    return true;
}
