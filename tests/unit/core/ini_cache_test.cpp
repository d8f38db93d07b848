#include "core/ini_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/fs/file_ops.h"
#include "support/manual_clock.h"
#include "support/temp_dir.h"

using testsupport::ManualClock;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace
{
bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds bound = std::chrono::seconds(30))
{
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
} // namespace

TEST(IniCache, ReadingRules)
{
    TempDir dir;
    const std::string file = dir / "rules.ini";
    WriteFile(file, "orphan=before any section\r\n"
                    "[Main]\r\n"
                    "Key = spaced value\r\n"
                    " indented=ignored\r\n"
                    "\tTabbed=ignored\r\n"
                    ";comment=ignored\r\n"
                    "=no name\r\n"
                    "no equals sign\r\n"
                    "Flag= Yes\r\n"
                    "Real=On\r\n"
                    "KEY=second wins not\r\n"
                    "[ main ]\r\n"
                    "Extra=from the second section\r\n"
                    "[NoClose\r\n"
                    "InEmpty=1\r\n"
                    "[]\r\n"
                    "AlsoEmpty=2\r\n"
                    "Number=42abc\r\n");
    CIniCache ini;
    struct Case
    {
        const char* section;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"Main", "key", " spaced value"},
        {"MAIN", " Key ", " spaced value"},
        {"Main", "indented", "?"},
        {"Main", "Tabbed", "?"},
        {"Main", ";comment", "?"},
        {"Main", "Extra", "from the second section"},
        {"", "InEmpty", "1"},
        {"", "AlsoEmpty", "2"},
        {"", "orphan", "?"},
        {"NoClose", "InEmpty", "?"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ini.GetStringFile(c.section, c.key, "?", file, false), c.expected)
            << c.section << "/" << c.key;
    EXPECT_FALSE(ini.GetBoolFile("Main", "Flag", true, file, false)); // " Yes" is what the file says
    EXPECT_TRUE(ini.GetBoolFile("Main", "Real", false, file, false));
    EXPECT_EQ(ini.GetIntFile("", "Number", 7, file, false), 42);
    EXPECT_EQ(ini.GetIntFile("Main", "Key", 7, file, false), 0);
    EXPECT_FALSE(ini.IsDirty(file));

    // Missing keys: the default each time; added in memory only when asked.
    EXPECT_EQ(ini.GetStringFile("Main", "New", "d", file, false), "d");
    EXPECT_FALSE(ini.IsDirty(file));
    EXPECT_EQ(ini.GetStringFile("Main", "New", "d", file, true), "d");
    EXPECT_TRUE(ini.IsDirty(file));
    EXPECT_EQ(ini.GetStringFile("Main", "New", "other", file, true), "d");

    // A file read once is not read again.
    WriteFile(file, "[Main]\r\nKey=changed on disk\r\n");
    EXPECT_EQ(ini.GetStringFile("Main", "Key", "?", file, false), " spaced value");
    ini.RemoveFile(file);
    EXPECT_EQ(ini.GetStringFile("Main", "Key", "?", file, false), "changed on disk");
    EXPECT_EQ(ini.GetStringFile("Main", "Key", "?", dir / "missing.ini", false), "?");
}

TEST(IniCache, WritesChangeMemoryAndDirtyOnlyOnChange)
{
    TempDir dir;
    const std::string file = dir / "w.ini";
    WriteFile(file, "[S]\r\nA=1\r\n");
    CIniCache ini;
    ini.SetDefaultFile(file);
    ini.SetSection("S");
    ini.WriteStringHere("A", "1");
    EXPECT_FALSE(ini.IsDirty(file));
    ini.WriteIntHere("A", 2);
    EXPECT_TRUE(ini.IsDirty(file));
    EXPECT_EQ(ini.GetIntHere("A", 0, false), 2);
    ini.WriteBool("S", "B", true);
    EXPECT_EQ(ini.GetString("S", "B", "", false), "Yes");
    EXPECT_EQ(ReadFile(file), "[S]\r\nA=1\r\n"); // nothing reaches the disk without a flush
}

TEST(IniCache, RewriteKeepsAHandEditedFileByteForByte)
{
    TempDir dir;
    const std::string file = dir / "hand.ini";
    const std::string before = "; station settings, edited by hand\r\n"
                               "\r\n"
                               "[Cache]\r\n"
                               "MaxCacheAgeInHours = 26\r\n"
                               "\r\n"
                               "; the folder cache is new\r\n"
                               "SaveFolderCacheToDisk=No\r\n"
                               "UseLocalCache=Yes\r\n"
                               "\r\n"
                               "[Log]\r\n"
                               "Enable=Yes\r\n"
                               "  indented comment line\r\n"
                               "Path=/var/log/cardovelline\r\n";
    WriteFile(file, before);
    CIniCache ini;
    ini.SetDefaultFile(file);
    ini.GetBool("Cache", "SaveFolderCacheToDisk", false, true);
    ASSERT_TRUE(ini.Flush(file, true));
    EXPECT_EQ(ReadFile(file), before);

    ini.WriteBool("Cache", "SaveFolderCacheToDisk", true);
    ini.WriteInt("Cache", "NewKey", 5);
    ini.WriteString("Fonts", "Title", "Arial");
    ASSERT_TRUE(ini.Flush(file, false));
    EXPECT_FALSE(ini.IsDirty(file));
    EXPECT_EQ(ReadFile(file), "; station settings, edited by hand\r\n"
                              "\r\n"
                              "[Cache]\r\n"
                              "MaxCacheAgeInHours = 26\r\n"
                              "\r\n"
                              "; the folder cache is new\r\n"
                              "SaveFolderCacheToDisk=Yes\r\n"
                              "UseLocalCache=Yes\r\n"
                              "NewKey=5\r\n"
                              "\r\n"
                              "[Log]\r\n"
                              "Enable=Yes\r\n"
                              "  indented comment line\r\n"
                              "Path=/var/log/cardovelline\r\n"
                              "\r\n"
                              "[Fonts]\r\n"
                              "Title=Arial\r\n");
    EXPECT_FALSE(fsys::FileExists(file + ".qvz"));

    // A file that does not exist is made from memory, section by section.
    CIniCache fresh;
    fresh.WriteStringFile("A", "k", "v", dir / "new.ini");
    fresh.WriteStringFile("B", "k", " w", dir / "new.ini");
    ASSERT_TRUE(fresh.Flush(dir / "new.ini", false));
    EXPECT_EQ(ReadFile(dir / "new.ini"), "\r\n[A]\r\nk=v\r\n\r\n[B]\r\nk= w\r\n");
}

TEST(IniCache, RewriteMergesSectionsAndRepeatedKeysAsLoaded)
{
    TempDir dir;
    const std::string file = dir / "merge.ini";
    WriteFile(file, "[A]\nx=1\nx=2\n[a]\ny=3\n[]\nz=4\n[Broken\nw=5\n");
    CIniCache ini;
    ini.WriteStringFile("A", "y", "30", file);
    ini.WriteStringFile("", "w", "50", file);
    ASSERT_TRUE(ini.Flush(file, false));
    // "[A]" and "[a]" are one section, whose keys are written where it first
    // ends; the repeated x line and the y line of "[a]" go. "[]" and
    // "[Broken" both name the section with the empty name.
    EXPECT_EQ(ReadFile(file), "[A]\r\nx=1\r\ny=30\r\n[a]\r\n[]\r\nz=4\r\nw=50\r\n[Broken\r\n");
}

TEST(IniCache, Fonts)
{
    TempDir dir;
    const std::string file = dir / "fonts.ini";
    WriteFile(file,
              "[F]\r\nFull=Arial,-13,0,0,0,400,0,0,0,0,3,2,1,34\r\nFace=Courier\r\nRuns=,,Mono,,12,,3\r\n");
    CIniCache ini;
    LogFont f;
    ini.GetFontFile("F", "Full", f, "x", 100, file, false);
    EXPECT_STREQ(f.lfFaceName, "Arial");
    EXPECT_EQ(f.lfHeight, -13);
    EXPECT_EQ(f.lfWeight, 400);
    EXPECT_EQ(f.lfOutPrecision, 3);
    EXPECT_EQ(f.lfClipPrecision, 2);
    EXPECT_EQ(f.lfQuality, 1);
    EXPECT_EQ(f.lfPitchAndFamily, 34);
    EXPECT_EQ(CIniCache::FontText(f), "Arial,-13,0,0,0,400,0,0,0,0,3,2,1,34");

    ini.GetFontFile("F", "Face", f, "x", 100, file, false);
    EXPECT_STREQ(f.lfFaceName, "Courier");
    EXPECT_EQ(CIniCache::FontText(f), "Courier,0,0,0,0,0,0,0,0,0,0,0,0,0");
    ini.GetFontFile("F", "Runs", f, "x", 100, file, false);
    EXPECT_EQ(CIniCache::FontText(f), "Mono,12,3,0,0,0,0,0,0,0,0,0,0,0");

    // Missing: a 10-point font of the default face, stored back when asked.
    ini.GetFontFile("F", "Missing", f, "A face name longer than thirty-one characters", 100, file, true);
    EXPECT_EQ(CIniCache::FontText(f), "A face name longer than thirty-,-13,0,0,0,0,0,0,0,1,0,0,0,0");
    EXPECT_EQ(ini.GetStringFile("F", "Missing", "", file, false), CIniCache::FontText(f));
}

TEST(IniCache, FlushTimerStartsOneFlushThreadWhenDue)
{
    ManualClock clock(100000, 1700000000);
    TempDir dir;
    const std::string file = dir / "timer.ini";
    WriteFile(file, "[S]\r\nA=1\r\n");
    CIniCache ini;
    ini.WriteStringFile("S", "A", "2", file);
    clock.Advance(6000);
    ini.OnFlushTimer(); // construction put the last flush 2 s ahead
    EXPECT_EQ(ReadFile(file), "[S]\r\nA=1\r\n");
    clock.Advance(1000);
    ini.OnFlushTimer();
    ASSERT_TRUE(WaitFor([&] { return !ini.IsDirty(file); }));
    EXPECT_TRUE(WaitFor([&] { return ReadFile(file) == "[S]\r\nA=2\r\n"; }));
    // The next change waits for the interval again.
    ini.WriteStringFile("S", "A", "3", file);
    ini.OnFlushTimer();
    ini.OnFlushTimer();
    EXPECT_TRUE(ini.IsDirty(file));
}

TEST(IniCache, ReadersRunWhileTheFlushThreadWrites)
{
    TempDir dir;
    const std::string file = dir / "threads.ini";
    WriteFile(file, "[S]\r\nA=0\r\n");
    ManualClock clock(100000, 1700000000);
    CIniCache ini;
    std::atomic<bool> stop{false};
    std::atomic<int> highest{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 2; ++t)
        readers.emplace_back(
            [&]
            {
                while (!stop)
                {
                    const int a = ini.GetIntFile("S", "A", -1, file, false);
                    ini.GetStringFile("Other", "Missing", "x", file, false);
                    if (a > highest)
                        highest = a;
                }
            });
    bool flushed = true;
    for (int i = 1; i <= 20 && flushed; ++i)
    {
        ini.WriteIntFile("S", "A", i, file);
        clock.Advance(CIniCache::kFlushIntervalMs + 2000);
        // The timer fires again and again, as a periodic timer would.
        flushed = WaitFor(
            [&]
            {
                ini.OnFlushTimer();
                return !ini.IsDirty(file);
            });
    }
    stop = true;
    for (auto& t : readers)
        t.join();
    ASSERT_TRUE(flushed);
    EXPECT_GT(highest.load(), 0);
    CIniCache again;
    EXPECT_EQ(again.GetIntFile("S", "A", -1, file, false), 20);
}

TEST(IniCache, KillDuringTheRewriteNeverLeavesTheFileMissingEmptyOrCut)
{
    TempDir dir;
    const std::string file = dir / "big.ini";
    std::string text;
    for (int s = 0; s < 40; ++s)
    {
        text += "[Section" + std::to_string(s) + "]\r\n";
        for (int k = 0; k < 100; ++k)
            text += "Key" + std::to_string(k) + "=value " + std::to_string(s * 1000 + k) + "\r\n";
        text += "\r\n";
    }
    text += "[End]\r\nLast=line\r\n";
    WriteFile(file, text);

    std::mt19937 random(12345);
    for (int run = 0; run < 200; ++run)
    {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            // Rewrites the file over and over until it is killed.
            CIniCache ini;
            for (int i = 0;; ++i)
            {
                ini.WriteIntFile("Section7", "Key7", i, file);
                ini.Flush(file, false);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);

        const std::string now = ReadFile(file);
        ASSERT_FALSE(now.empty()) << "run " << run;
        // Only Key7's value changes: every line is there, the last one whole.
        ASSERT_EQ(std::count(now.begin(), now.end(), '\n'), std::count(text.begin(), text.end(), '\n'))
            << "run " << run;
        ASSERT_TRUE(now.ends_with("[End]\r\nLast=line\r\n")) << "run " << run;
    }
}
