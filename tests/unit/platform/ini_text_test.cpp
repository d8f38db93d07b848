/*
 * Exercises CIniText, which holds an INI text in memory: Get looks up one key, Set edits or
 * appends a single line and reports Changed, Unchanged or Refused, Text returns the whole text,
 * and GetSection lists one section's pairs. Each test builds its object from a literal and
 * compares results with exact strings, so line endings and untouched lines are checked byte for
 * byte. The shared sample mixes CRLF endings, comments, quoted values, a line without '=', a
 * repeated section and a line before any section.
 */
#include "platform/ini/ini_text.h"

#include <gtest/gtest.h>

using ini::CIniText;
using ini::SetResult;

namespace
{
// Every line ends in CRLF. The sample holds a second spelling of ThisPCsIP and a second LOG
// section written as [log], so the tests can show which occurrence a lookup sees.
const char* const kWindowsFile = "; station settings\r\n"
                                 "top=level\r\n"
                                 "[Socket Info]\r\n"
                                 "  ThisPCsIP =  \"10.0.0.5\"  \r\n"
                                 "IncomingPort=60100 ; not a comment\r\n"
                                 "thispcsip=second wins never\r\n"
                                 "\r\n"
                                 "[LOG]\r\n"
                                 "; keep me\r\n"
                                 "Path='/var/log/x'\r\n"
                                 "Empty=\r\n"
                                 "NoEquals\r\n"
                                 "=novalue\r\n"
                                 "[log]\r\n"
                                 "Path=duplicate section\r\n"
                                 "Extra=only in duplicate\r\n";
} // namespace

TEST(IniText, ReadsWithWindowsRules)
{
    CIniText ini(kWindowsFile);
    struct Case
    {
        const char* section;
        const char* key;
        bool found;
        const char* value;
    };
    // A found value is compared only when found is true. The IncomingPort case shows that a ';'
    // after a value stays part of it, because only a line that starts with ';' is a comment here.
    const Case cases[] = {
        {"Socket Info", "ThisPCsIP", true, "10.0.0.5"},       // trimmed, quotes removed
        {"socket info", "THISPCSIP", true, "10.0.0.5"},       // names without case
        {"Socket Info", "IncomingPort", true, "60100 ; not a comment"},
        {"Log", "Path", true, "/var/log/x"},                  // single quotes removed, first section wins
        {"Log", "Empty", true, ""},
        {"Log", "Extra", false, ""},                          // keys of a repeated section are not seen
        {"Log", "NoEquals", false, ""},
        {"Log", "keep me", false, ""},
        {"Missing", "Path", false, ""},
        {"", "top", false, ""},                               // lines before any section belong to none
    };
    for (const Case& c : cases)
    {
        // The string is fresh for each case, so a miss cannot leave an earlier value behind.
        std::string v;
        EXPECT_EQ(ini.Get(c.section, c.key, v), c.found) << c.section << "/" << c.key;
        if (c.found)
        {
            EXPECT_EQ(v, c.value) << c.section << "/" << c.key;
        }
    }
}

TEST(IniText, ChangesOnlyTheLineConcernedAndKeepsCrLf)
{
    CIniText ini(kWindowsFile);
    EXPECT_EQ(ini.Set("socket info", "ThisPCsIP", "127.0.0.1"), SetResult::Changed);
    std::string expected = kWindowsFile;
    expected.replace(expected.find("  ThisPCsIP =  \"10.0.0.5\"  "), 27, "ThisPCsIP=127.0.0.1");
    EXPECT_EQ(ini.Text(), expected);
    // The value is the same but the key is spelled differently, and Set still reports Changed, so
    // the line takes the new spelling; the identical call that follows is then Unchanged.
    EXPECT_EQ(ini.Set("Socket Info", "thispcsip", "127.0.0.1"), SetResult::Changed); // name case normalised
    EXPECT_EQ(ini.Set("Socket Info", "thispcsip", "127.0.0.1"), SetResult::Unchanged);
}

TEST(IniText, AddsKeysAfterTheLastKeyAndSectionsAtTheEnd)
{
    // The [A] section ends with a comment and a blank line, and the last line, y=2, has no line
    // ending.
    CIniText ini("[A]\r\nx=1\r\n; trailing comment\r\n\r\n[B]\r\ny=2");
    EXPECT_EQ(ini.Set("a", "New", "v"), SetResult::Changed);
    EXPECT_EQ(ini.Set("B", "z", "3"), SetResult::Changed);
    EXPECT_EQ(ini.Set("C", "k", "w"), SetResult::Changed);
    // New=v goes straight after the last key of [A], ahead of its comment. y=2 gains the CRLF it
    // lacked before z=3 is added, and [C] is appended at the end after a blank line, using the
    // CRLF endings the text already has.
    EXPECT_EQ(ini.Text(), "[A]\r\nx=1\r\nNew=v\r\n; trailing comment\r\n\r\n[B]\r\ny=2\r\nz=3\r\n\r\n[C]\r\nk=w\r\n");
}

TEST(IniText, StartsAnEmptyTextWithLf)
{
    CIniText ini("");
    EXPECT_EQ(ini.Set("S", "k", "v"), SetResult::Changed);
    EXPECT_EQ(ini.Set("T", "k", "v"), SetResult::Changed);
    // An empty text has no ending to copy, so LF is used, and the second section is still preceded
    // by a blank line.
    EXPECT_EQ(ini.Text(), "[S]\nk=v\n\n[T]\nk=v\n");
}

TEST(IniText, RefusesWhatCannotStandOnOneLine)
{
    CIniText ini("[S]\nk=v\n");
    // Values holding CR, LF or NUL, a section name with ']' or a newline, a key with '=' and a key
    // of only a space are all refused.
    EXPECT_EQ(ini.Set("S", "k", "a\r\nInjected=1"), SetResult::Refused);
    EXPECT_EQ(ini.Set("S", "k", "a\nb"), SetResult::Refused);
    EXPECT_EQ(ini.Set("S", "k", std::string("a\0b", 3)), SetResult::Refused);
    EXPECT_EQ(ini.Set("S]\n[T", "k", "v"), SetResult::Refused);
    EXPECT_EQ(ini.Set("S", "k=x", "v"), SetResult::Refused);
    EXPECT_EQ(ini.Set("S", " ", "v"), SetResult::Refused);
    // Refused calls leave the text exactly as it was.
    EXPECT_EQ(ini.Text(), "[S]\nk=v\n");
}

TEST(IniText, ListsASectionFirstKeyFirst)
{
    // The section is asked for in lower case. The comment line is skipped, spaces around '=' are
    // trimmed, "x:" repeats "X:" in another case and is dropped, and [Other] is not included.
    CIniText ini("[Path Mapping]\nX:=/srv/clips\n; c\n\\\\srv\\share = /mnt/share\nx:=/ignored\n[Other]\nY:=/no\n");
    auto kv = ini.GetSection("path mapping");
    ASSERT_EQ(kv.size(), 2u);
    EXPECT_EQ(kv[0], (ini::KeyValue{"X:", "/srv/clips"}));
    EXPECT_EQ(kv[1], (ini::KeyValue{"\\\\srv\\share", "/mnt/share"}));
}
