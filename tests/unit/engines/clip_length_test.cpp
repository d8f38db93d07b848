#include "engines/media_info/audio_file_header.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/graph_type.h"
#include "engines/media_info/media_length_probe.h"
#include "platform/fs/file_ops.h"
#include "clip_fixtures.h"
#include "support/temp_dir.h"

using H = CAudioFileHeader;

TEST(ClipLength, GeneratedClipsAreMeasuredExactly)
{
    SetGraphFamily(GRAPH_FAMILY_MEDIA_GRAPH);
    struct Case
    {
        const clips::Clip* clip;
        int32_t lengthMs;
        int32_t rateX1000;
    };
    const Case cases[] = {
        {&clips::kAvi, 2000, 25000},
        {&clips::kMp4, 2000, 25000},
        {&clips::kCifMpg, 3000, 25000},
        {&clips::kCifAvMpg, 3000, 25000},
        {&clips::kNtscMpg, 2002, 29970},
    };
    for (const Case& c : cases)
    {
        const std::string path = clips::Get(*c.clip);
        H h;
        EXPECT_TRUE(h.ReadHeader(path, true)) << c.clip->name;
        EXPECT_EQ(h.LengthInMS, c.lengthMs) << c.clip->name;
        EXPECT_EQ(h.FrameRateX1000, c.rateX1000) << c.clip->name;
        EXPECT_EQ(h.m_nLengthInSeconds, (c.lengthMs + 500) / 1000) << c.clip->name;
        EXPECT_EQ(ReadClipLengthInMS(path), c.lengthMs) << c.clip->name;

        // Without the probe flag and without a sidecar nothing is measured.
        H unprobed;
        EXPECT_FALSE(unprobed.ReadHeader(path, false)) << c.clip->name;
        EXPECT_EQ(unprobed.LengthInMS, 0) << c.clip->name;
    }
}

TEST(ClipLength, ProbeByGraphFamily)
{
    const std::string path = clips::Get(clips::kAvi);
    struct Case
    {
        GraphFamily family;
        bool result;
        int32_t lengthMs;
    };
    // The board library's probe is not part of this engine family; the
    // family that does not measure reads nothing but succeeds.
    const Case cases[] = {
        {GRAPH_FAMILY_MEDIA_GRAPH, true, 2000},
        {GRAPH_FAMILY_NOT_MEASURED, true, 0},
        {GRAPH_FAMILY_NONE, false, 0},
    };
    for (const Case& c : cases)
    {
        SetGraphFamily(c.family);
        H h;
        EXPECT_EQ(h.ReadHeader(path, true), c.result) << c.family;
        EXPECT_EQ(h.LengthInMS, c.lengthMs) << c.family;
    }
    SetGraphFamily(GRAPH_FAMILY_MEDIA_GRAPH);
}

TEST(ClipLength, SidecarTrustedUntilTheClipChanges)
{
    SetGraphFamily(GRAPH_FAMILY_MEDIA_GRAPH);
    testsupport::TempDir dir;
    const std::string clip = dir / "news.mpg";
    std::filesystem::copy_file(clips::Get(clips::kCifMpg), clip);
    fsys::FileStatus st;
    ASSERT_TRUE(fsys::GetFileStatus(clip, &st));
    // The sidecar's length differs from the clip's, to tell them apart.
    clips::WriteIngestSidecar(clip, dir / "news.mtx", 12340);
    H h;
    EXPECT_TRUE(h.ReadHeader(clip, false));
    EXPECT_EQ(h.LengthInMS, 12340);
    EXPECT_EQ(h.m_nLengthInSeconds, 12);
    // The probe flag measures the clip even with a sidecar.
    EXPECT_TRUE(h.ReadHeader(clip, true));
    EXPECT_EQ(h.LengthInMS, 3000);

    // The clip changes: one more byte.
    {
        std::ofstream out(clip, std::ios::app | std::ios::binary);
        out.put('\0');
    }
    ASSERT_TRUE(fsys::SetModificationTime(clip, st.nMtime));
    EXPECT_TRUE(h.ReadHeader(clip, false));
    EXPECT_EQ(h.LengthInMS, 0);
    EXPECT_EQ(h.m_nLengthInSeconds, 0);
    EXPECT_TRUE(h.ReadHeader(clip, true));
    EXPECT_EQ(h.LengthInMS, 3000);

    // Same size, but a time an hour and a half away: changed as well.
    std::filesystem::resize_file(clip, static_cast<uintmax_t>(st.nSize));
    ASSERT_TRUE(fsys::SetModificationTime(clip, st.nMtime));
    EXPECT_TRUE(h.ReadHeader(clip, false));
    EXPECT_EQ(h.LengthInMS, 12340);
    ASSERT_TRUE(fsys::SetModificationTime(clip, st.nMtime + 5400));
    EXPECT_TRUE(h.ReadHeader(clip, false));
    EXPECT_EQ(h.LengthInMS, 0);
    // An hour's shift is tolerated (clock change between file systems).
    ASSERT_TRUE(fsys::SetModificationTime(clip, st.nMtime + 3600));
    EXPECT_TRUE(h.ReadHeader(clip, false));
    EXPECT_EQ(h.LengthInMS, 12340);
}

TEST(ClipLength, UnreadableClips)
{
    SetGraphFamily(GRAPH_FAMILY_MEDIA_GRAPH);
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "noise.mpg", std::string(100000, '\x5A'));
    testsupport::WriteFile(dir / "short.avi", "RIFF");
    for (const std::string& path : {dir / "missing.mpg", dir / "noise.mpg", dir / "short.avi", dir / "x.mov"})
    {
        H h;
        EXPECT_FALSE(h.ReadHeader(path, true)) << path;
        EXPECT_EQ(h.LengthInMS, 0) << path;
        EXPECT_EQ(ReadClipLengthInMS(path), 0) << path;
    }
}
