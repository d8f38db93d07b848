// What the server knows about one media file before it plays it: its length
// in milliseconds, frame rate, audio format and the station's metadata
// (description, out-cue, play history, dates, intro/outro times and fades,
// day-parts, segments, ingest date and size). Filled by ReadHeader from the
// clip's ".mtx" sidecar, the metadata chunk of a WAV file or a length probe.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "engines/media_info/media_text_fields.h"

class CLineBufferedFile;

class CAudioFileHeader
{
public:
    // The 26 metadata texts, in their stored order. The first 22 are the
    // tagged values of the metadata block.
    enum Text
    {
        Description, OutCue, LastPlayed, TimesPlayed, SavedBy, Category, Status, Artist,
        StartDate, StopDate, IntroTime, OutroTime, IntroFade, OutroFade, CDat, MDat,
        DayParts, ISCII, Tag1, Album, Year, ISRC,
        FileDateAtIngest, FileSizeAtIngest, DaltrevinFileID, DaltrevinStatus,
        kTextCount
    };
    static constexpr int kSegmentCount = 100;
    static constexpr int kFormatBufferSize = 274;
    static constexpr int32_t kDefaultFrameRateX1000 = 29970;

    struct Segment
    {
        std::string strName;
        int32_t nStartMs = 0;
        int32_t nEndMs = 0;
        int32_t nFirstFrame = 0;
        int32_t nLastFrame = 0;
    };

    CAudioFileHeader();
    virtual ~CAudioFileHeader() = default;
    CAudioFileHeader(const CAudioFileHeader&) = delete;
    // Copies the path, texts, day-parts, intro/outro, fades, dates, ingest
    // size, file time and sample rate; segments, lengths, frame rate, format
    // buffer, refresh stamp, foreign cache fields and index names stay.
    CAudioFileHeader& operator=(const CAudioFileHeader& other);

    // Clears the header and reads it for the clip at path: sidecar (not for
    // WAV files), WAV chunks, or, with bProbe or without a sidecar, a length
    // probe of ".avi", ".mpg" and ".mp4" files. False when the clip cannot be
    // read or measured; the fields then hold what was read.
    bool ReadHeader(const std::string& path, bool bProbe);
    // Derives intro/outro times, fades, dates, day-parts, length in seconds,
    // ingest date and size from the texts; stamps the refresh time.
    void ParseDerivedFields();

    // Writers of the metadata (not used by the running server): a metadata
    // list into WAV and AVI files, a sidecar beside any other file. On failure
    // with bReport, message receives the text for the operator.
    bool WriteHeader(const std::string& path, bool bReport, std::string* message = nullptr);
    // The sidecar lines, each LF written as CR LF by the file's line writer.
    bool WriteMtxFile(CLineBufferedFile& file);
    std::string BuildTagText();
    void EncodeDayParts();

    // The sidecar beside a clip: the clip's name with its extension replaced by
    // ".mtx" (appended when the file name has none).
    static std::string SidecarPath(const std::string& path);
    // The clip's extension with its dot ("" when the file name has none).
    static std::string Extension(const std::string& path);

    // Applies one sidecar line; false for the end line "MtxEnd". rateX1000 is
    // the frame rate the segment conversions use and is updated by a
    // "FrameRateX1000" line.
    bool ApplySidecarLine(const std::string& line, int32_t& rateX1000);
    // Segment 0 = the whole file, after a sidecar has been read.
    void SetWholeFileSegment();
    // The sidecar text, lines ending in LF.
    std::string BuildSidecarText();

    // One record of a folder's header index ("$Cache.idx"). The reader fills
    // the path, the texts Description to Tag1 and Album to FileSizeAtIngest,
    // LengthInMS and the foreign fields from the fields between position and
    // recordEnd, then derives the rest (the refresh stamp becomes now). A field
    // that would run past recordEnd ends the record. The writer appends the
    // record at position (the buffer grows as needed); always true.
    void ReadCacheRecord(const uint8_t* buffer, uint64_t& position, uint64_t recordEnd);
    bool WriteCacheRecord(std::string& buffer, uint64_t& position);

    std::string m_strFilePath;
    std::array<std::string, kTextCount> m_Texts;
    std::array<Segment, kSegmentCount> m_Segments;
    media_text::DayPartFlags m_DayPartFlags;
    int32_t m_nIntroMs = 0;
    int32_t m_nOutroMs = 0;
    int32_t m_nIntroFadeType = 0;
    int32_t m_nOutroFadeType = 0;
    int32_t m_nLengthInSeconds = 0;
    int32_t LengthInMS = 0;
    int32_t FrameRateX1000 = kDefaultFrameRateX1000;
    int64_t m_StartDate = 0;
    int64_t m_StopDate = 0;
    int64_t m_IngestDate = 0;
    int64_t m_nIngestSize = 0;
    int64_t m_FileTime = 0;
    uint32_t m_nSampleRate = 0;
    std::array<uint8_t, kFormatBufferSize> m_FormatBuffer{};
    int64_t m_RefreshStamp = 0;
    // Fields of a cache record this version does not know, kept whole.
    std::vector<std::string> m_ForeignCacheFields;
    // Where the board probe keeps the clip's index.
    std::string m_strIndexFolder;
    std::string m_strIndexFileName;

private:
    void Clear();
    bool ReadWavChunks(class CByteReader& reader);
    bool ProbeLength(const std::string& path, bool bTakeRate);
    bool IsSidecarCurrent(const std::string& path);
};
