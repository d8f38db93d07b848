/*
 * Checks that probing a media file reports its duration in nanoseconds and its frame rate times
 * 1000. It also checks that Windows-style names go through the path mappings first, and that
 * failures return false with a message. Each case probes a fixture clip found through clips::Get.
 */
#include "platform/media/media_probe.h"

#include <gtest/gtest.h>

#include "platform/fs/path_map.h"
#include "support/temp_dir.h"
#include "unit/engines/clip_fixtures.h"

TEST(MediaProbe, ContainersReportTheirLength)
{
    struct Case
    {
        const clips::Clip* clip;
        // 2000000000 ns is two seconds, and a rateX1000 of 25000 is 25 frames per second.
        int64_t durationNs;
        int32_t rateX1000;
    };
    const Case cases[] = {
        {&clips::kAvi, 2000000000, 25000},
        {&clips::kMp4, 2000000000, 25000},
    };
    for (const Case& c : cases)
    {
        media::MediaProbeInfo info;
        std::string error;
        ASSERT_TRUE(media::ProbeMediaFile(clips::Get(*c.clip), info, error)) << c.clip->name << ": " << error;
        EXPECT_EQ(info.nDurationNs, c.durationNs) << c.clip->name;
        EXPECT_EQ(info.nFrameRateX1000, c.rateX1000) << c.clip->name;
    }
}

TEST(MediaProbe, WindowsNamesAreTranslated)
{
    const std::string path = clips::Get(clips::kAvi);
    // Cuts the clip path at its last slash so the mapping points at the fixture folder; the probe
    // below expects a.avi to exist there.
    const std::string folder = path.substr(0, path.rfind('/'));
    fsys::SetPathMappings({{"Q:", folder}});
    media::MediaProbeInfo info;
    std::string error;
    EXPECT_TRUE(media::ProbeMediaFile("Q:\\a.avi", info, error)) << error;
    EXPECT_EQ(info.nDurationNs, 2000000000);
    // R: has no mapping, so the same name under it must fail and fill error.
    EXPECT_FALSE(media::ProbeMediaFile("R:\\a.avi", info, error));
    EXPECT_FALSE(error.empty());
    // Clears the mappings so later tests start without them.
    fsys::SetPathMappings({});
}

TEST(MediaProbe, FailuresSayWhy)
{
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "text.avi", "this is not a clip at all");
    for (const std::string& path : {dir / "missing.avi", dir / "text.avi"})
    {
        media::MediaProbeInfo info;
        std::string error;
        EXPECT_FALSE(media::ProbeMediaFile(path, info, error)) << path;
        EXPECT_FALSE(error.empty()) << path;
        // A failed probe must leave the duration at zero, both for a missing file and for one
        // whose bytes are not media.
        EXPECT_EQ(info.nDurationNs, 0) << path;
    }
}
