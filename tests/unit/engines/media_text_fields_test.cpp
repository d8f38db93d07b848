#include "engines/media_info/media_text_fields.h"

#include <gtest/gtest.h>

using namespace media_text;

TEST(MediaTextFields, TimeTexts)
{
    struct Case
    {
        std::string text;
        int32_t ms;
    };
    const Case cases[] = {
        {"12.34", 12340},
        {"5", 5000},
        {"", 0},
        {"7.5", 7500},
        {"7.", 7000},
        {"7.x5", 7000},
        {"3.456", 3450},
        {"2:30", 2000},
        {" 4", 0},
        {"abc", 0},
        // Digit overflow is clamped to the largest time that fits.
        {"99999999999999999999", 2147482000},
        {"99999999999999999999.99", 2147482990},
        {"2147483", 2147482000},
        {"2147482.99", 2147482990},
        // Only the first 69 characters count: the fraction is cut off.
        {std::string(68, '0') + "1.5", 1000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimeTextToMs(c.text), c.ms) << c.text;
}

TEST(MediaTextFields, DayPartsEncodeAndDecode)
{
    DayPartFlags flags;
    flags.fill(1);
    EXPECT_EQ(EncodeDayParts(flags), std::string(42, 'O'));

    // 0x40 clears its four flags; a shorter text leaves the rest as they were.
    DecodeDayParts(std::string(1, '\x40') + "A", flags);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(flags[i], 0) << i;
    EXPECT_EQ(flags[4], 1);
    EXPECT_EQ(flags[5], 0);
    for (int i = 8; i < kDayPartCount; ++i)
        ASSERT_EQ(flags[i], 1) << i;

    // Any pattern survives a round trip.
    for (int i = 0; i < kDayPartCount; ++i)
        flags[i] = (i * 7 % 5) < 2;
    const std::string text = EncodeDayParts(flags);
    ASSERT_EQ(text.size(), 42u);
    for (char c : text)
        EXPECT_TRUE(c >= 0x40 && c <= 0x4F);
    DayPartFlags back;
    back.fill(1);
    DecodeDayParts(text, back);
    EXPECT_EQ(back, flags);
}

TEST(MediaTextFields, FadeTypes)
{
    struct Case
    {
        const char* text;
        int type;
    };
    const Case cases[] = {
        {"", 0}, {"NONE", 0}, {"whatever", 0}, {"fade", 1}, {"Fade Up", 1}, {"FADE DOWN", 1},
        {"talkover", 2}, {"talk over PREVIOUS cart", 2}, {"TALK OVER next cart", 2},
        {"eom", 3}, {"END OF MUSIC", 3}, {"FADE ", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FadeTextToType(c.text), c.type) << c.text;
}
