/*
 * Tests CIni2, a reader and writer of values in one INI file, each test with a fresh temporary
 * folder. The tests pin its caching: a value it wrote back is served from memory afterwards, a
 * missing key read without write-back is read from disk again, and writing an unchanged value
 * leaves the file alone. They also pin parsing: sections and keys match without case, values are
 * trimmed and unquoted, and booleans and integers follow fixed text rules. Finally they check that
 * a failed write is reported and not cached.
 */
#include "core/settings_access.h"

#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace
{
struct Fixture : ::testing::Test
{
    TempDir dir;
    // The file lives in the fixture's temporary folder and does not exist until a test writes it
    // or CIni2 writes back.
    std::string file = dir / "Cardovelline.ini";
    CIni2 ini;
    void SetUp() override { ini.SetFile(file); }
    ino_t Inode() const
    {
        struct stat st{};
        // Returns 0 when stat fails, so a missing file and a failed call give the same result.
        return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
    }
};
} // namespace

using Ini2 = Fixture;

TEST_F(Ini2, MissingKeyWithWriteBackIsAddedThenServedFromCache)
{
    // With write-back on, a missing key is written with its default and remembered, so the outside
    // change below is not seen.
    EXPECT_EQ(ini.GetString("Log", "Path", "/x", true), "/x");
    EXPECT_EQ(ReadFile(file), "[Log]\nPath=/x\n");
    WriteFile(file, "[Log]\nPath=/changed\n"); // another program's change is not seen
    EXPECT_EQ(ini.GetString("Log", "Path", "/x", true), "/x");
}

TEST_F(Ini2, MissingKeyWithoutWriteBackLeavesTheFileAndIsReadAgain)
{
    WriteFile(file, "[Log]\n");
    EXPECT_EQ(ini.GetString("Log", "Path", "/x", false), "/x");
    EXPECT_EQ(ReadFile(file), "[Log]\n");
    WriteFile(file, "[Log]\nPath=/now\n");
    EXPECT_EQ(ini.GetString("Log", "Path", "/x", false), "/now");
}

TEST_F(Ini2, FoundValueIsWrittenBackOnceInNormalisedForm)
{
    WriteFile(file, "; comment\r\n[cardovelline]\r\n  volume = \"50\"  \r\n");
    EXPECT_EQ(ini.GetInt("Cardovelline", "Volume", 7, false), 50);
    // Reading the found value rewrote its line as Volume=50, with the caller's key case and no
    // spaces or quotes, while the CRLF endings and the comment stay.
    EXPECT_EQ(ReadFile(file), "; comment\r\n[cardovelline]\r\nVolume=50\r\n");
    ino_t before = Inode();
    EXPECT_EQ(ini.GetInt("Cardovelline", "Volume", 7, false), 50);
    ini.WriteInt("Cardovelline", "Volume", 50); // same value: the file is not touched
    // An unchanged inode shows that neither the second read nor the write of the same value
    // replaced the file.
    EXPECT_EQ(Inode(), before);
}

TEST_F(Ini2, SentinelTextCountsAsMissing)
{
    WriteFile(file, "[S]\nk=zzQVDefault\n");
    EXPECT_EQ(ini.GetString("S", "k", "def", false), "def");
    // With write-back on, the sentinel line is replaced by the default.
    EXPECT_EQ(ini.GetString("S", "k", "def", true), "def");
    EXPECT_EQ(ReadFile(file), "[S]\nk=def\n");
}

TEST_F(Ini2, BooleanTexts)
{
    // Only Yes, True, On and 1 count as true, without case and with trailing space trimmed; Y, 2,
    // onn and empty text are false.
    const std::pair<const char*, bool> cases[] = {{"Yes", true}, {"yEs", true},  {"TRUE", true}, {"on", true},
                                                  {"1", true},   {"Y", false},   {"2", false},   {"", false},
                                                  {"No", false}, {"yes ", true}, {"onn", false}};
    for (const auto& [text, expected] : cases)
    {
        WriteFile(file, std::string("[S]\nk=") + text + "\n");
        // A fresh CIni2 for each case, so no value cached from an earlier case is served.
        CIni2 fresh;
        fresh.SetFile(file);
        EXPECT_EQ(fresh.GetBool("S", "k", !expected, false), expected) << "'" << text << "'";
    }
}

TEST_F(Ini2, IntegerTexts)
{
    // Integers are read from their leading decimal digits: trailing text is dropped, a leading
    // letter gives 0, hex stops at the x, empty text gives 0 and not the default, and values
    // outside 32 bits clamp to INT32_MAX or INT32_MIN.
    const std::pair<const char*, int32_t> cases[] = {{"42abc", 42},  {"abc42", 0},         {"  -17", -17},
                                                     {"+5", 5},      {"", 0},              {"99999999999", INT32_MAX},
                                                     {"-99999999999", INT32_MIN}, {"0x10", 0}};
    for (const auto& [text, expected] : cases)
    {
        WriteFile(file, std::string("[S]\nk=") + text + "\n");
        CIni2 fresh;
        fresh.SetFile(file);
        EXPECT_EQ(fresh.GetInt("S", "k", 12345, false), expected) << "'" << text << "'";
    }
}

TEST_F(Ini2, CurrentSectionFormsAndFlagsWrittenAsYesNo)
{
    ini.SetSection("Cache");
    // The Here forms use the section set by SetSection, and booleans are written as Yes.
    EXPECT_FALSE(ini.GetBoolHere("UseLocalCache", false, true));
    EXPECT_TRUE(ini.WriteBoolHere("UseLocalCache", true));
    EXPECT_TRUE(ini.GetBoolHere("UseLocalCache", false, true));
    EXPECT_EQ(ini.GetIntHere("MaxCacheAgeInHours", 26, true), 26);
    EXPECT_EQ(ReadFile(file), "[Cache]\nUseLocalCache=Yes\nMaxCacheAgeInHours=26\n");
}

TEST_F(Ini2, LongValuesAreReadWhole)
{
    std::string longValue(1000, 'x');
    WriteFile(file, "[S]\nk=" + longValue + "\n");
    // A 1000-character value survives both reading and write-back whole.
    EXPECT_EQ(ini.GetString("S", "k", "", true), longValue);
    EXPECT_EQ(ReadFile(file), "[S]\nk=" + longValue + "\n");
}

TEST_F(Ini2, FailedWriteIsReportedAndNotCached)
{
    CIni2 bad;
    bad.SetFile(dir / "no-such-folder/x.ini");
    EXPECT_FALSE(bad.WriteString("S", "k", "v"));
    std::filesystem::create_directory(dir / "no-such-folder");
    EXPECT_TRUE(bad.WriteString("S", "k", "v")); // the failed value was not cached as written
    EXPECT_EQ(ReadFile(dir / "no-such-folder/x.ini"), "[S]\nk=v\n");
    // A value with a line break is refused, and the same key can still be written afterwards.
    EXPECT_FALSE(ini.WriteString("S", "k", "line\nbreak"));
    EXPECT_TRUE(ini.WriteString("S", "k", "v"));
    EXPECT_EQ(ini.GetString("S", "k", "d", false), "v");
}
