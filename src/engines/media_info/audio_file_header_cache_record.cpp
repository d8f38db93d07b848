// The header as one record of a folder's index file: a 32-bit record length,
// then tagged fields (see tagged_fields.h). Tag 0 is the path, tags 1 to 19
// the texts Description to Tag1, tag 20 LengthInMS, tag 21 the refresh
// stamp, tags 22 to 26 the texts Album to FileSizeAtIngest; fields of any
// other tag are kept whole and written back as read.
#include "engines/media_info/audio_file_header.h"

#include "engines/media_info/tagged_fields.h"

namespace
{
constexpr uint16_t kTagPath = 0;
constexpr uint16_t kTagFirstText = 1; // Description
constexpr uint16_t kTagLastText = 19; // Tag1
constexpr uint16_t kTagLength = 20;
constexpr uint16_t kTagRefreshStamp = 21;
constexpr uint16_t kTagAlbum = 22;
constexpr uint16_t kTagLastLateText = 26; // FileSizeAtIngest

// The header text a text tag fills, or -1 for no text tag.
int TextOfTag(uint16_t tag)
{
    if (tag >= kTagFirstText && tag <= kTagLastText)
        return CAudioFileHeader::Description + (tag - kTagFirstText);
    if (tag >= kTagAlbum && tag <= kTagLastLateText)
        return CAudioFileHeader::Album + (tag - kTagAlbum);
    return -1;
}
} // namespace

void CAudioFileHeader::ReadCacheRecord(const uint8_t* buffer, uint64_t& position, uint64_t recordEnd)
{
    m_strFilePath.clear();
    for (int i = Description; i <= Tag1; ++i)
        m_Texts[i].clear();
    LengthInMS = 0;
    m_RefreshStamp = 0;
    m_ForeignCacheFields.clear();

    while (position + tagged::kFieldHeader <= recordEnd)
    {
        const uint16_t tag = tagged::Read16(buffer, position);
        const uint16_t length = tagged::Read16(buffer, position);
        if (tag == kTagPath)
            m_strFilePath = tagged::ReadText(buffer, position, recordEnd);
        else if (const int text = TextOfTag(tag); text >= 0)
            m_Texts[text] = tagged::ReadText(buffer, position, recordEnd);
        else if (tag == kTagLength)
        {
            if (position + 4 > recordEnd)
                break;
            LengthInMS = static_cast<int32_t>(tagged::Read32(buffer, position));
        }
        else if (tag == kTagRefreshStamp)
        {
            // Always 7 bytes, whatever the length field says.
            if (position + tagged::kDateTimeBytes > recordEnd)
                break;
            m_RefreshStamp = tagged::ReadDateTime(buffer, position);
        }
        else
        {
            if (position + length > recordEnd)
                break;
            tagged::KeepRawField(buffer, position, tag, length, m_ForeignCacheFields);
        }
    }
    position = recordEnd;
    ParseDerivedFields();
}

bool CAudioFileHeader::WriteCacheRecord(std::string& buffer, uint64_t& position)
{
    const uint64_t start = position;
    tagged::Write32(buffer, position, 0); // the record length, filled in below
    tagged::WriteTaggedText(buffer, position, kTagPath, m_strFilePath);
    for (uint16_t tag = kTagFirstText; tag <= kTagLastText; ++tag)
        tagged::WriteTaggedText(buffer, position, tag, m_Texts[TextOfTag(tag)]);
    tagged::WriteTagged32(buffer, position, kTagLength, static_cast<uint32_t>(LengthInMS));
    tagged::WriteTaggedDateTime(buffer, position, kTagRefreshStamp, static_cast<std::time_t>(m_RefreshStamp));
    for (uint16_t tag = kTagAlbum; tag <= kTagLastLateText; ++tag)
        tagged::WriteTaggedText(buffer, position, tag, m_Texts[TextOfTag(tag)]);
    tagged::WriteKeptRawFields(buffer, position, m_ForeignCacheFields);
    uint64_t at = start;
    tagged::Write32(buffer, at, static_cast<uint32_t>(position - start - 4));
    return true;
}
