// The ".mtx" sidecar and the metadata block of a clip header.
#include "engines/media_info/audio_file_header.h"

#include "common/decimal_text.h"
#include "common/time_helpers.h"
#include "engines/media_info/metadata_block.h"
#include "files/line_buffered_file.h"
#include "platform/sys/str_format.h"

namespace
{
// Keys that set the text of the same name, in the order they are tested.
const char* const kTextKeys[CAudioFileHeader::kTextCount] = {
    "Description", "OutCue", "LastPlayed", "TimesPlayed", "SavedBy", "Category", "Status",
    "Artist", "StartDate", "StopDate", "IntroTime", "OutroTime", "IntroFade", "OutroFade",
    "CDat", "MDat", "DayParts", "ISCII", "Tag1", "Album", "Year", "ISRC",
    "FileDateAtIngest", "FileSizeAtIngest", "DaltrevinFileID", "DaltrevinStatus",
};
// Keys before this index are written and tested ahead of LengthInMS, the rest after it, so a
// sidecar keeps one fixed key order.
constexpr int kFirstIngestText = CAudioFileHeader::FileDateAtIngest;

// Saturates instead of wrapping: 3,000,000,000 becomes INT32_MAX.
int32_t Clamp32(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v); }

bool StartsWith(const std::string& s, const char* prefix, size_t& len)
{
    len = std::char_traits<char>::length(prefix);
    return s.compare(0, len, prefix) == 0;
}
} // namespace

// Returns false only for MtxEnd, which ends the sidecar; unknown keys are skipped with true.
// rateX1000 is the caller's running frame rate: a FrameRateX1000 line updates it, so only segment
// lines after that line convert with the new rate.
bool CAudioFileHeader::ApplySidecarLine(const std::string& line, int32_t& rateX1000)
{
    const size_t eq = line.find('=');
    // A line with no '=' or starting with '=' is not split: the whole line is the key and the
    // value is empty, so a bare "MtxEnd" line still ends the read.
    const bool bSplit = eq != std::string::npos && eq >= 1;
    const std::string key = bSplit ? line.substr(0, eq) : line;
    const std::string value = bSplit ? line.substr(eq + 1) : std::string();

    for (int i = 0; i < kFirstIngestText; ++i)
        if (key == kTextKeys[i])
        {
            m_Texts[i] = value;
            return true;
        }
    if (key == "LengthInMS")
    {
        LengthInMS = DecimalInt32(value);
        return true;
    }
    for (int i = kFirstIngestText; i < kTextCount; ++i)
        if (key == kTextKeys[i])
        {
            m_Texts[i] = value;
            return true;
        }

    // Segment keys carry the segment's index in the two characters behind
    // their name; lines naming an index outside the table are ignored.
    static const char* const kSegmentKeys[] = {"SegmentName", "SegmentStartInMS", "SegmentEndInMS",
                                               "SegmentFirstFrame", "SegmentLastFrame"};
    for (int k = 0; k < 5; ++k)
    {
        size_t len;
        if (!StartsWith(key, kSegmentKeys[k], len))
            continue;
        // The two characters after the name give the index, e.g. "SegmentName03" gives 3.
        const int32_t index = DecimalInt32(key.substr(len, 2));
        if (index < 0 || index >= kSegmentCount)
            return true;
        Segment& seg = m_Segments[index];
        // Each case sets both the time and the frame of one segment end, so for a pair such as
        // SegmentStartInMS and SegmentFirstFrame the later line wins.
        switch (k)
        {
        case 0:
            seg.strName = value;
            break;
        case 1:
            seg.nStartMs = DecimalInt32(value);
            seg.nFirstFrame = MsToFrame(seg.nStartMs, rateX1000);
            break;
        case 2:
            seg.nEndMs = DecimalInt32(value);
            seg.nLastFrame = MsToFrame(seg.nEndMs, rateX1000);
            break;
        case 3:
            seg.nFirstFrame = DecimalInt32(value);
            seg.nStartMs = Clamp32(FrameToMs(seg.nFirstFrame, rateX1000));
            break;
        default:
            seg.nLastFrame = DecimalInt32(value);
            seg.nEndMs = Clamp32(FrameToMs(seg.nLastFrame, rateX1000));
            break;
        }
        return true;
    }
    if (key == "MtxEnd")
        return false;
    if (key == "FrameRateX1000")
    {
        FrameRateX1000 = DecimalInt32(value);
        rateX1000 = FrameRateX1000;
    }
    return true;
}

// Uses the header's own FrameRateX1000, so it should run after the rate is known.
void CAudioFileHeader::SetWholeFileSegment()
{
    Segment& seg = m_Segments[0];
    seg.strName = "Entire File";
    seg.nStartMs = 0;
    seg.nFirstFrame = 0;
    seg.nEndMs = LengthInMS;
    seg.nLastFrame = MsToFrame(LengthInMS, FrameRateX1000);
}

void CAudioFileHeader::EncodeDayParts() { m_Texts[DayParts] = media_text::EncodeDayParts(m_DayPartFlags); }

// DayParts is re-encoded from the flags first, so the block carries the current flags; the first
// kTagCount texts are copied.
std::string CAudioFileHeader::BuildTagText()
{
    EncodeDayParts();
    metadata_block::TagValues values;
    for (int i = 0; i < metadata_block::kTagCount; ++i)
        values[i] = m_Texts[i];
    return metadata_block::BuildTagText(values);
}

// Keys come out in the order ApplySidecarLine tests them. FrameRateX1000 is written before the
// segment lines, so on reading back they convert with that rate. Segment ends are stored only as
// frames, and only when their millisecond value is non-zero; no MtxEnd line is written.
std::string CAudioFileHeader::BuildSidecarText()
{
    EncodeDayParts();
    std::string text;
    for (int i = 0; i < kFirstIngestText; ++i)
        text += StrFormat("%s=%s\n", kTextKeys[i], m_Texts[i].c_str());
    text += StrFormat("LengthInMS=%d\n", LengthInMS);
    for (int i = kFirstIngestText; i < kTextCount; ++i)
        text += StrFormat("%s=%s\n", kTextKeys[i], m_Texts[i].c_str());
    text += StrFormat("FrameRateX1000=%d\n", FrameRateX1000);
    for (int i = 0; i < kSegmentCount; ++i)
    {
        const Segment& seg = m_Segments[i];
        if (!seg.strName.empty())
            text += StrFormat("SegmentName%02d=%s\n", i, seg.strName.c_str());
        if (seg.nStartMs != 0)
            text += StrFormat("SegmentFirstFrame%02d=%d\n", i, seg.nFirstFrame);
        if (seg.nEndMs != 0)
            text += StrFormat("SegmentLastFrame%02d=%d\n", i, seg.nLastFrame);
    }
    return text;
}

// Writes one line at a time, each with its newline; every line built above ends in '\n'. The first
// failed write stops the write and returns false.
bool CAudioFileHeader::WriteMtxFile(CLineBufferedFile& file)
{
    const std::string text = BuildSidecarText();
    size_t from = 0;
    while (from < text.size())
    {
        const size_t lf = text.find('\n', from);
        if (!file.WriteString(text.substr(from, lf + 1 - from).c_str()))
            return false;
        from = lf + 1;
    }
    return true;
}
