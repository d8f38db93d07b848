/*
 * Checks the tables that map video standard codes to names, list positions and frame rates in both
 * directions. The code -1 stands for the automatic choice. It is list position 0 and the name
 * "auto", and it is also the result for a name or position that is not in the table. An unknown
 * code, such as 0x1234, gives the name "Auto".
 */
#include "engines/board/stradis_video_standard.h"

#include <gtest/gtest.h>

TEST(StradisVideoStandard, NamesCodesAndListPositions)
{
    EXPECT_EQ(VideoStandardFromName("auto"), -1);
    EXPECT_EQ(VideoStandardFromName("ntsc"), 0x0101);
    EXPECT_EQ(VideoStandardFromName("1080p_50_00_rgb"), 0x2207);
    EXPECT_EQ(VideoStandardFromName("1080P_50_00"), -1);
    EXPECT_EQ(VideoStandardToName(0x0608), "720P_59_94_RGBHV");
    EXPECT_EQ(VideoStandardToName(0x1609), "1080I_23_976_YPbPr");
    EXPECT_EQ(VideoStandardToName(0x1234), "Auto");
    // Each pair must map both ways: position to code and code back to the same position.
    const std::pair<int, int> positions[] = {{13, 0x0507}, {28, 0x0C07}, {31, 0x0A07}, {37, 0x0D07},
                                             {52, 0x2007}, {75, 0x1409}, {1, 0x0101},  {12, 0x0209}};
    for (const auto& [pos, code] : positions)
    {
        EXPECT_EQ(VideoStandardFromListIndex(pos), code) << pos;
        EXPECT_EQ(VideoStandardToListIndex(code), pos) << pos;
    }
    EXPECT_EQ(VideoStandardToListIndex(-1), 0);
    EXPECT_EQ(VideoStandardFromListIndex(0), -1);
    EXPECT_EQ(VideoStandardFromListIndex(76), -1);
    // Position 0 is skipped because it maps to -1. Every other position must survive the trip from
    // code to name and back to code unchanged.
    for (int pos = 1; pos < kVideoStandardCount; ++pos)
        EXPECT_EQ(VideoStandardFromName(VideoStandardToName(VideoStandardFromListIndex(pos))),
                  VideoStandardFromListIndex(pos));
}

TEST(StradisVideoStandard, FrameRates)
{
    // With code -1 the second argument comes back as given. A known code returns its own rate
    // whatever the second argument says, as in 0x0203 with 29970 giving 25000.
    EXPECT_EQ(VideoStandardFrameRateX1000(-1, 25000), 25000);
    EXPECT_EQ(VideoStandardFrameRateX1000(0x0203, 29970), 25000);
    EXPECT_EQ(VideoStandardFrameRateX1000(0x0101, 25000), 29970);
    EXPECT_EQ(VideoStandardFrameRateX1000(0x0C08, 0), 23976);
    EXPECT_EQ(VideoStandardFrameRateX1000(0x2109, 0), 59940);
    EXPECT_EQ(MpegPictureRateX1000(3), 25000);
    EXPECT_EQ(MpegPictureRateX1000(9), 29970);
}
