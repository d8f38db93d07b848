/*
 * Checks how CAudioFileHeader reads a ".mtx" sidecar of key=value lines. ReadWithSidecar places a
 * sidecar beside a clip that is not a RIFF file, so every value read must come from the sidecar.
 * The assertions then check texts, the length, the frame rate, segments, dates and day-part flags.
 * Further tests drive ApplySidecarLine directly for segment numbering, and SidecarPath and
 * Extension for file naming.
 */
#include "engines/media_info/audio_file_header.h"

#include <gtest/gtest.h>

#include "common/time_helpers.h"
#include "support/temp_dir.h"

using testsupport::TempDir;
using testsupport::WriteFile;
using H = CAudioFileHeader;

namespace
{
// Reads a sidecar beside a clip that has no other source of information.
void ReadWithSidecar(H& h, const std::string& sidecar)
{
    TempDir dir;
    // The clip's content is not a RIFF file, so the header has no chunk data and the sidecar is
    // its only source.
    WriteFile(dir / "clip.mxf", "not a RIFF file");
    WriteFile(dir / "clip.mtx", sidecar);
    h.ReadHeader(dir / "clip.mxf", false);
}
} // namespace

TEST(AudioFileHeaderSidecar, ReadingRules)
{
    {
        H h;
        // Keys are case sensitive, so "description" is ignored. A value is everything after the
        // first '=', trailing space included. A line without '=' is skipped. MtxEnd stops reading,
        // so Album stays empty.
        ReadWithSidecar(h, "description=lower case\r\nOutCue=a=b \r\nCategory\r\nArtist=x\r\nMtxEnd\r\nAlbum=after end\r\n");
        EXPECT_EQ(h.m_Texts[H::Description], "");
        EXPECT_EQ(h.m_Texts[H::OutCue], "a=b ");
        EXPECT_EQ(h.m_Texts[H::Artist], "x");
        EXPECT_EQ(h.m_Texts[H::Album], "");
    }
    {
        H h;
        h.m_Texts[H::Description] = "old";
        // The preset "old" must not survive the read. A length beyond the int32_t range is clamped
        // to INT32_MAX.
        ReadWithSidecar(h, "Description\r\n=starts with equals\r\nLengthInMS=99999999999\r\n");
        EXPECT_EQ(h.m_Texts[H::Description], "");
        EXPECT_EQ(h.LengthInMS, INT32_MAX);
    }
    {
        // Frame rate known before the segment lines, or not.
        H h;
        ReadWithSidecar(h, "FrameRateX1000=25000\nSegmentFirstFrame02=300\nSegmentLastFrame02=400\n"
                           "SegmentStartInMS03=1000\nLengthInMS=60000\n");
        EXPECT_EQ(h.FrameRateX1000, 25000);
        // The frame rate comes first, so frame numbers convert at 25000 and millisecond starts
        // convert back to frames.
        EXPECT_EQ(h.m_Segments[2].nStartMs, FrameToMs(300, 25000));
        EXPECT_EQ(h.m_Segments[2].nEndMs, FrameToMs(400, 25000));
        EXPECT_EQ(h.m_Segments[3].nFirstFrame, MsToFrame(1000, 25000));
        // Segment 0 is always rebuilt as the whole clip: it ends at the length, and its last frame
        // is 60000 ms at 25 frames/s, which gives 1500.
        EXPECT_EQ(h.m_Segments[0].strName, "Entire File");
        EXPECT_EQ(h.m_Segments[0].nEndMs, 60000);
        EXPECT_EQ(h.m_Segments[0].nLastFrame, 1500);
    }
    {
        H h;
        ReadWithSidecar(h, "SegmentFirstFrame02=300\nFrameRateX1000=25000\nSegmentName00=mine\n");
        // The frame rate arrives after the segment line, so the conversion uses the default 29970.
        // The sidecar's own name for segment 0 is replaced.
        EXPECT_EQ(h.m_Segments[2].nStartMs, FrameToMs(300, 29970));
        EXPECT_EQ(h.m_Segments[0].strName, "Entire File");
    }
}

TEST(AudioFileHeaderSidecar, SegmentIndexes)
{
    struct Case
    {
        const char* key;
        int index; // -1: ignored
    };
    // At most two digits after the prefix form the index: "123" gives 12 and "7" gives 7. No
    // digits, or non-digits, give 0. A minus sign makes the line name no segment.
    const Case cases[] = {
        {"SegmentName01", 1}, {"SegmentName99", 99}, {"SegmentName7", 7}, {"SegmentName-1", -1},
        {"SegmentName-9", -1}, {"SegmentName123", 12}, {"SegmentName", 0}, {"SegmentNamexy", 0},
    };
    for (const Case& c : cases)
    {
        H h;
        int32_t rate = 29970;
        // ApplySidecarLine returns true even for keys whose index is ignored. The rate is passed
        // by reference.
        ASSERT_TRUE(h.ApplySidecarLine(std::string(c.key) + "=seg", rate)) << c.key;
        int found = -1;
        // Scans every slot. found stays -1 when no slot got the name.
        for (int i = 0; i < H::kSegmentCount; ++i)
            if (h.m_Segments[i].strName == "seg")
                found = i;
        EXPECT_EQ(found, c.index) << c.key;
    }
}

TEST(AudioFileHeaderSidecar, SidecarNames)
{
    struct Case
    {
        const char* clip;
        const char* sidecar;
        const char* ext;
    };
    // The ".mtx" name replaces what follows the last dot of the file name only. Dots in
    // directories, under either separator, do not count, and a leading dot is no extension.
    // Extension keeps the dot, so a trailing dot gives ".".
    const Case cases[] = {
        {"X:\\clips\\a.mpg", "X:\\clips\\a.mtx", ".mpg"},
        {"/srv/clips/a.b.mp4", "/srv/clips/a.b.mtx", ".mp4"},
        {"X:\\clips.v2\\show", "X:\\clips.v2\\show.mtx", ""},
        {"/srv/clips.v2/show", "/srv/clips.v2/show.mtx", ""},
        {"/srv/clips/.hidden", "/srv/clips/.hidden.mtx", ""},
        {"show", "show.mtx", ""},
        {"a.", "a.mtx", "."},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(H::SidecarPath(c.clip), c.sidecar) << c.clip;
        EXPECT_EQ(H::Extension(c.clip), c.ext) << c.clip;
    }
}

TEST(AudioFileHeaderSidecar, DerivedFields)
{
    H h;
    ReadWithSidecar(h, "LengthInMS=10000\nIntroTime=12.34\nOutroTime=3.5\nIntroFade=fade up\nOutroFade=EOM\n"
                       "StartDate=1/2/1975\nStopDate=12/31/2030\nFileSizeAtIngest=5000000000\n"
                       "DayParts=@O\n");
    EXPECT_EQ(h.m_nIntroMs, 10000); // beyond the length: the length
    EXPECT_EQ(h.m_nOutroMs, 3500);
    // The fade names map to numbers: "fade up" gives 1 and "EOM" gives 3.
    EXPECT_EQ(h.m_nIntroFadeType, 1);
    EXPECT_EQ(h.m_nOutroFadeType, 3);
    // 10000 ms gives 10 whole seconds.
    EXPECT_EQ(h.m_nLengthInSeconds, 10);
    // 5000000000 does not fit in 32 bits, so the ingest size is kept in 64 bits.
    EXPECT_EQ(h.m_nIngestSize, 5000000000LL);
    const std::time_t start = static_cast<std::time_t>(h.m_StartDate);
    std::tm tm{};
    // The dates are time_t values read back in local time.
    localtime_r(&start, &tm);
    EXPECT_EQ(tm.tm_year + 1900, 1980); // a year before 1980 becomes 1980
    const std::time_t stop = static_cast<std::time_t>(h.m_StopDate);
    localtime_r(&stop, &tm);
    EXPECT_EQ(tm.tm_year + 1900, 2030);
    EXPECT_EQ(tm.tm_mon, 11);
    EXPECT_EQ(tm.tm_mday, 31);
    // The stop date is set to hour 23 of its day, not to midnight.
    EXPECT_EQ(tm.tm_hour, 23);
    EXPECT_EQ(h.m_DayPartFlags[0], 0);
    EXPECT_EQ(h.m_DayPartFlags[4], 1);
    EXPECT_EQ(h.m_DayPartFlags[8], 1); // beyond the text: stays on
}
