/*
 * Fills a CAudioFileHeader from a clip's sidecar, its WAV chunks or a length probe, then derives
 * typed fields from the metadata texts. ReadHeader always starts with Clear and reads the sidecar
 * for files that are not WAV. It falls back to reading the clip itself when there is no sidecar or
 * bProbe is set. It ends with ParseDerivedFields and the file's modification time. The path
 * helpers find the sidecar and the extension, and the constructor and Clear set the default start,
 * ingest and stop times.
 */
#include "engines/media_info/audio_file_header.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <strings.h>

#include "common/graph_type.h"
#include "common/decimal_text.h"
#include "common/time_helpers.h"
#include "engines/media_info/file_byte_reader.h"
#include "engines/media_info/media_length_probe.h"
#include "engines/media_info/stradis_length_probe.h"
#include "files/file_string.h"
#include "platform/sys/clock.h"
#include "platform/fs/file_ops.h"

namespace
{
// Local calendar time of a date and time of day.
int64_t LocalTime(int year, int month, int day, int hour, int minute, int second)
{
    return static_cast<int64_t>(sys::FromLocalTime({year, month, day, hour, minute, second}));
}

// A date text (month/day/year [h:m:s]) in start (0) or end (1) mode.
int64_t DateTextToTime(const std::string& text, int mode)
{
    int32_t month, day, year, hour, minute, second;
    ParseDateTime(text, month, day, year, hour, minute, second, mode, ':');
    // Years before 1980 are raised to 1980 before conversion.
    return LocalTime(std::max(year, 1980), month, day, hour, minute, second);
}

// Index of the file name's first character (behind the last "\" or "/").
size_t FileNameStart(const std::string& path)
{
    const size_t sep = path.find_last_of("\\/");
    // For example, "C:\clips\a.wav" gives 9, and a path with no separator gives 0.
    return sep == std::string::npos ? 0 : sep + 1;
}

// Index of the dot that starts the file name's extension, or npos. A dot
// in a folder name or leading the file name does not count.
size_t ExtensionDot(const std::string& path)
{
    const size_t name = FileNameStart(path);
    const size_t dot = path.rfind('.');
    // The dot must come after the name's first character, so "C:\v1.2\promo" and
    // "C:\clips\.hidden" both give npos.
    return dot != std::string::npos && dot > name ? dot : std::string::npos;
}

bool EndsWithNoCase(const std::string& s, const char* suffix)
{
    const size_t n = std::char_traits<char>::length(suffix);
    // Compares the last strlen(suffix) characters, ignoring case; a suffix longer than s never
    // matches.
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, suffix) == 0;
}
} // namespace

CAudioFileHeader::CAudioFileHeader()
{
    m_DayPartFlags.fill(1);
    m_StartDate = m_IngestDate = LocalTime(2000, 1, 1, 0, 0, 0);
    m_StopDate = LocalTime(2036, 1, 1, 0, 0, 0);
}

CAudioFileHeader& CAudioFileHeader::operator=(const CAudioFileHeader& other)
{
    if (this == &other)
        return *this;
    m_strFilePath = other.m_strFilePath;
    m_Texts = other.m_Texts;
    m_DayPartFlags = other.m_DayPartFlags;
    m_nIntroMs = other.m_nIntroMs;
    m_nOutroMs = other.m_nOutroMs;
    m_nIntroFadeType = other.m_nIntroFadeType;
    m_nOutroFadeType = other.m_nOutroFadeType;
    m_StartDate = other.m_StartDate;
    m_StopDate = other.m_StopDate;
    m_IngestDate = other.m_IngestDate;
    m_nIngestSize = other.m_nIngestSize;
    m_FileTime = other.m_FileTime;
    m_nSampleRate = other.m_nSampleRate;
    return *this;
}

std::string CAudioFileHeader::SidecarPath(const std::string& path)
{
    const size_t dot = ExtensionDot(path);
    // For example, "D:\spots\ad.mpg" and "D:\spots\ad" both become "D:\spots\ad.mtx".
    return (dot == std::string::npos ? path : path.substr(0, dot)) + ".mtx";
}

std::string CAudioFileHeader::Extension(const std::string& path)
{
    const size_t dot = ExtensionDot(path);
    // For example, "D:\spots\ad.MPG" gives ".MPG", in the case as written.
    return dot == std::string::npos ? std::string() : path.substr(dot);
}

void CAudioFileHeader::Clear()
{
    // DayParts and the texts behind it keep what an earlier read left.
    for (int i = Description; i <= MDat; ++i)
        m_Texts[i].clear();
    m_Texts[FileDateAtIngest].clear();
    m_Texts[FileSizeAtIngest].clear();
    m_nIntroMs = m_nOutroMs = m_nIntroFadeType = m_nOutroFadeType = 0;
    // Lengths, sample rate and segments are cleared too; FrameRateX1000 is not reset and keeps its
    // last value.
    m_nLengthInSeconds = LengthInMS = 0;
    m_nSampleRate = 0;
    m_StartDate = m_IngestDate = LocalTime(2000, 1, 1, 0, 0, 0);
    m_StopDate = LocalTime(2036, 1, 1, 0, 0, 0);
    m_nIngestSize = 0;
    m_Segments.fill(Segment{});
    m_DayPartFlags.fill(1);
}

void CAudioFileHeader::ParseDerivedFields()
{
    // Intro and outro times are clamped to the clip length: an intro of 12000 ms on a clip of
    // 10000 ms gives 10000.
    m_nIntroMs = std::min(media_text::TimeTextToMs(m_Texts[IntroTime]), LengthInMS);
    m_nOutroMs = std::min(media_text::TimeTextToMs(m_Texts[OutroTime]), LengthInMS);
    m_nIntroFadeType = media_text::FadeTextToType(m_Texts[IntroFade]);
    m_nOutroFadeType = media_text::FadeTextToType(m_Texts[OutroFade]);
    m_StartDate = DateTextToTime(m_Texts[StartDate], 0);
    m_StopDate = DateTextToTime(m_Texts[StopDate], 1);
    media_text::DecodeDayParts(m_Texts[DayParts], m_DayPartFlags);
    m_RefreshStamp = static_cast<int64_t>(sys::Clock().Now());
    // Rounds to the nearest second: 1499 ms gives 1, and 1500 ms gives 2.
    m_nLengthInSeconds = static_cast<int32_t>((int64_t(LengthInMS) + 500) / 1000);
    m_IngestDate = DateTextToTime(m_Texts[FileDateAtIngest], 0);
    m_nIngestSize = DecimalInt64(m_Texts[FileSizeAtIngest]);
}

bool CAudioFileHeader::IsSidecarCurrent(const std::string& path)
{
    fsys::FileStatus status;
    // Both the size and the modification time must match what was recorded at ingest; a file whose
    // status cannot be read is not current.
    return fsys::GetFileStatus(path, &status) && status.nSize == m_nIngestSize &&
           FileTimeMatches(path, static_cast<std::time_t>(m_IngestDate));
}

bool CAudioFileHeader::ReadHeader(const std::string& path, bool bProbe)
{
    Clear();
    bool bResult = true;
    m_strFilePath = path;
    const std::string ext = Extension(path);

    bool bSidecar = false;
    // WAV files never use a sidecar; their metadata come from their own chunks.
    if (strcasecmp(ext.c_str(), ".wav") != 0)
    {
        CFileString sidecar;
        if (sidecar.Open(SidecarPath(path), fsys::modeRead | fsys::shareDenyNone))
        {
            // Segment conversions use the default rate until a sidecar line changes it.
            int32_t rate = kDefaultFrameRateX1000;
            std::string line;
            // Reads until end of file or until ApplySidecarLine reports the end line.
            while (sidecar.ReadString(line) && ApplySidecarLine(line, rate))
            {
            }
            sidecar.Close();
            SetWholeFileSegment();
            bSidecar = true;
        }
    }

    bool bProbed = false;
    // With a sidecar and no bProbe, the clip is never opened and bResult stays true.
    if (!bSidecar || bProbe)
    {
        CFileString clip;
        uint8_t head[12] = {};
        if (!clip.Open(path, fsys::modeRead | fsys::shareDenyNone))
            bResult = false;
        else if (clip.Read(head, sizeof head) < int64_t(sizeof head))
            bResult = false;
        else if (std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0)
        {
            // The RIFF/WAVE signature decides, not the extension, so a WAV file under another name
            // is still read through its chunks.
            CFileByteReader reader(clip);
            bResult = ReadWavChunks(reader);
        }
        else if (!strcasecmp(ext.c_str(), ".avi") || !strcasecmp(ext.c_str(), ".mpg") ||
                 !strcasecmp(ext.c_str(), ".mp4"))
        {
            // The clip is closed before the probe opens it by path. Without bProbe these types
            // fail, and the measured rate is taken only when no sidecar was read.
            clip.Close();
            bResult = bProbe && ProbeLength(path, !bSidecar);
            bProbed = bResult;
        }
        else
            bResult = false;
    }

    // Runs even after a failed read, so the derived fields always follow whatever texts are now
    // held; it also sets the refresh stamp.
    ParseDerivedFields();
    fsys::FileStatus status;
    if (fsys::GetFileStatus(path, &status))
        m_FileTime = status.nMtime;
    // A length taken from the sidecar of an MPEG or AVI clip holds only while
    // the clip is the one the sidecar describes; a measured length always holds.
    if (bSidecar && !bProbed && (EndsWithNoCase(path, "mpg") || EndsWithNoCase(path, "avi")) &&
        !IsSidecarCurrent(path))
    {
        LengthInMS = 0;
        m_nLengthInSeconds = 0;
    }
    return bResult;
}

bool CAudioFileHeader::ProbeLength(const std::string& path, bool bTakeRate)
{
    switch (GetGraphFamily())
    {
    case GRAPH_FAMILY_MEDIA_GRAPH:
    {
        ClipMeasurement m;
        std::string error;
        if (!MeasureClipLength(path, m, error))
            return false;
        // Clamped to INT32_MAX so that an overlong measurement cannot wrap the 32-bit field.
        LengthInMS = static_cast<int32_t>(std::min<int64_t>(m.nLengthMs, INT32_MAX));
        // A sidecar's frame rate is the station's word; without one the
        // measured rate stands.
        if (bTakeRate && m.nFrameRateX1000 > 0)
            FrameRateX1000 = m.nFrameRateX1000;
        return true;
    }
    case GRAPH_FAMILY_NOT_MEASURED:
        // Reports success and leaves the length as read.
        return true;
    case GRAPH_FAMILY_STRADIS:
    {
        std::string message;
        // The Stradis probe writes into this header directly; its message is dropped.
        return ProbeStradisLength(path, *this, message);
    }
    case GRAPH_FAMILY_NONE:
    default:
        return false;
    }
}
