/*
 * Runs CFTPFile2 against local files only. The fixture maps the "X:" drive prefix onto a fresh
 * temporary folder, so the Windows-style paths given to Open, FindFirst, CopyFile, Rename and
 * Remove resolve to files the test writes beforehand and reads back afterwards with the plain
 * helpers. Each test follows one usage pattern from end to end: a chunked copy, appended log
 * lines, line reads mixed with seeks and writes, search levels, and file management. Paths
 * carrying a "|user|pw|" suffix must still open locally, and the password must never show up in
 * error text or trace logs.
 */
#include "files/ftp_file2.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/path_map.h"
#include "support/binary_pattern.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace
{
class FtpFile2Local : public ::testing::Test
{
protected:
    // The mapping is set through a free function rather than on a file object, so TearDown clears
    // it; otherwise a later test would still resolve "X:" to this test's deleted folder.
    void SetUp() override { fsys::SetPathMappings({{"X:", m_dir.Path()}}); }
    void TearDown() override { fsys::SetPathMappings({}); }
    TempDir m_dir;
};
} // namespace

TEST_F(FtpFile2Local, CopyWorkerPatternMovesEveryByteInChunks)
{
    std::string data = testsupport::BinaryPattern(1000003, 12345);
    WriteFile(m_dir / "src.bin", data);
    CFTPFile2 src, dst;
    ASSERT_TRUE(src.Open("X:\\src.bin|user|pw|", fsys::modeRead | fsys::shareDenyWrite));
    ASSERT_TRUE(dst.Open("X:\\dst.bin", fsys::modeCreate | fsys::modeWrite | fsys::shareExclusive));
    // The source cannot be opened for writing meanwhile, nor the destination at all.
    CFTPFile2 other;
    // The source was opened with shareDenyWrite and the destination with shareExclusive. A second
    // writer on the source is therefore refused, and so is any open of the destination, even one
    // that denies nothing.
    EXPECT_FALSE(other.Open("X:\\src.bin", fsys::modeWrite));
    EXPECT_FALSE(other.Open("X:\\dst.bin", fsys::modeRead | fsys::shareDenyNone));
    // 65543 bytes is deliberately not a power of two, so the read sizes never line up with 64 KiB
    // boundaries.
    std::vector<char> chunk(65536 + 7);
    int64_t total = 0;
    for (size_t round = 0;; ++round)
    {
        // Rounds 0, 3, 6, … ask for 100 bytes and the rest ask for 65543, so small and large reads
        // alternate over the whole file.
        int64_t want = round % 3 == 0 ? 100 : static_cast<int64_t>(chunk.size()); // small and large reads mixed
        int64_t n = src.Read(chunk.data(), want);
        // A zero return ends the copy. A short read before the end is still written out, and the
        // loop goes on.
        if (n == 0)
            break;
        ASSERT_TRUE(dst.Write(chunk.data(), n));
        total += n;
    }
    EXPECT_EQ(total, static_cast<int64_t>(data.size()));
    // The read position must equal the byte count, so the mixed read sizes never skip or repeat
    // data.
    EXPECT_EQ(src.GetPosition(), total);
    EXPECT_EQ(src.GetLastFileError(), 0);
    EXPECT_TRUE(src.Close());
    EXPECT_TRUE(dst.Close());
    EXPECT_EQ(ReadFile(m_dir / "dst.bin"), data);
}

TEST_F(FtpFile2Local, LogPatternAppendsAndFullDiskIsReported)
{
    WriteFile(m_dir / "day.log", "first\r\n");
    // Each pass opens with modeCreate|modeNoTruncate, which keeps the existing lines. SeekToEnd
    // must report the current file size before the next line is appended.
    for (const char* line : {"second\n", "third\n"})
    {
        CFTPFile2 log;
        ASSERT_TRUE(log.Open("X:\\day.log", fsys::modeCreate | fsys::modeNoTruncate | fsys::modeWrite));
        EXPECT_EQ(log.SeekToEnd(), static_cast<int64_t>(ReadFile(m_dir / "day.log").size()));
        // WriteText turns "\n" into "\r\n", as the expected text shows, and leaves the existing
        // "\r\n" of "first" untouched.
        EXPECT_TRUE(log.WriteText(line));
        EXPECT_TRUE(log.Close());
    }
    EXPECT_EQ(ReadFile(m_dir / "day.log"), "first\r\nsecond\r\nthird\r\n");

    CFTPFile2 full;
    // This path has no "X:" prefix, so it is opened as given. The open succeeds, but every write
    // fails, and both text writers must report the failure and record ENOSPC.
    ASSERT_TRUE(full.Open("/dev/full", fsys::modeWrite | fsys::shareDenyNone));
    EXPECT_FALSE(full.WriteText("lost line\n"));
    EXPECT_FALSE(full.SafeWriteString("lost too\n"));
    EXPECT_EQ(full.GetLastFileError(), ENOSPC);
    full.Close();
}

TEST_F(FtpFile2Local, ReadPathLinesSeeksAndWritesAtTheCallersPosition)
{
    std::string longLine(70000, 'L');
    // The line ends take offsets 3-4, 8-9 and 15-17, so "three" ends at 17 and the long line
    // starts at 18.
    std::string content = "one\r\ntwo\n\rthree\r\r\n" + longLine + "\nend";
    WriteFile(m_dir / "t.txt", content);
    CFTPFile2 f;
    ASSERT_TRUE(f.Open("X:\\t.txt", fsys::modeReadWrite));
    std::string line;
    ASSERT_TRUE(f.ReadString(line));
    EXPECT_EQ(line, "one");
    ASSERT_TRUE(f.ReadString(line));
    EXPECT_EQ(line, "two"); // LF then CR is one line end
    ASSERT_TRUE(f.ReadString(line));
    EXPECT_EQ(line, "three"); // every CR before the LF goes
    EXPECT_EQ(f.GetPosition(), 18);
    std::string joined;
    // The long line may come back in several pieces, so the pieces are joined until its full
    // length is reached. This check holds whether or not ReadString splits long lines.
    while (joined.size() < longLine.size() && f.ReadString(line))
        joined += line;
    EXPECT_EQ(joined, longLine);
    ASSERT_TRUE(f.ReadString(line));
    EXPECT_EQ(line, "end");
    // "end" had no line break after it, and the call after it has nothing left to return.
    EXPECT_FALSE(f.ReadString(line));

    // Back into the look-behind, then forward past the buffer.
    EXPECT_EQ(f.Seek(5, fsys::seekBegin), 5);
    char buf[3];
    EXPECT_EQ(f.Read(buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "two");
    // After reading "two" from offset 5, the position is 8, so stepping back 2 lands on 6.
    EXPECT_EQ(f.Seek(-2, fsys::seekCurrent), 6);
    EXPECT_EQ(f.Read(buf, 2), 2);
    EXPECT_EQ(std::string(buf, 2), "wo");
    // A write after reading lands right behind the last byte read.
    EXPECT_TRUE(f.Write("XY", 2));
    EXPECT_EQ(f.GetPosition(), 10);
    EXPECT_TRUE(f.Close());
    std::string expected = content;
    expected.replace(8, 2, "XY");
    EXPECT_EQ(ReadFile(m_dir / "t.txt"), expected);

    WriteFile(m_dir / "empty.txt", "");
    ASSERT_TRUE(f.Open("X:\\empty.txt", fsys::modeRead));
    EXPECT_FALSE(f.ReadString(line)); // an empty file has no line
    f.Close();
    // A missing file and an unmapped drive both fail.
    EXPECT_FALSE(f.Open("X:\\missing.txt", fsys::modeRead));
    EXPECT_FALSE(f.Open("Q:\\unmapped.txt", fsys::modeRead));
    // The password part of the failed path must not be echoed in the error text.
    EXPECT_FALSE(f.Open("X:\\bad|user|pw", fsys::modeRead));
    EXPECT_EQ(f.GetErrorText().find("pw"), std::string::npos);
}

TEST_F(FtpFile2Local, SearchLevelsAreReleasedAfterMissesAndLimitedToNine)
{
    WriteFile(m_dir / "a.mpg", "12345");
    ASSERT_TRUE(fsys::MakeDirectory(m_dir / "folder.mpg"));
    ASSERT_TRUE(fsys::SetModificationTime(m_dir / "a.mpg", 1700000000));
    CFTPFile2 f;
    // The level count is process-wide, so the test measures against what was already in use
    // instead of assuming zero.
    int base = CFTPFile2::SearchLevelsInUse();
    std::string found;
    // Fifty misses is more than the usable levels, so a level leaked on a miss would soon exhaust
    // them.
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(f.FindFirst("X:\\nothing-" + std::to_string(i) + ".mpg", &found), -1);
    EXPECT_EQ(CFTPFile2::SearchLevelsInUse(), base);

    int level = f.FindFirst("X:\\*.mpg", &found);
    ASSERT_GE(level, 0);
    EXPECT_EQ(found, "a.mpg"); // the folder is skipped
    EXPECT_EQ(f.GetFoundLength(level), 5);
    EXPECT_EQ(f.GetFoundTime(level), 1700000000);
    EXPECT_EQ(f.FindNext(level), "");
    f.FindClose(level);

    std::vector<int> levels;
    // This fills every usable level that is still free, so the next FindFirst must fail with the
    // fixed message.
    for (int i = base; i < CFTPFile2::kSearchLevelsUsable; ++i)
    {
        levels.push_back(f.FindFirst("X:\\a.mpg", &found));
        EXPECT_GE(levels.back(), 0);
    }
    EXPECT_EQ(f.FindFirst("X:\\a.mpg", &found), -1);
    EXPECT_EQ(f.GetErrorText(), "Too many levels of FindFirst.");
    EXPECT_EQ(f.GetFoundLength(levels.front()), 5); // the others stay usable
    for (int l : levels)
        f.FindClose(l);
    EXPECT_EQ(CFTPFile2::SearchLevelsInUse(), base);
    EXPECT_TRUE(f.FileExists("X:\\a.mpg", 5));
}

TEST_F(FtpFile2Local, ExistenceSizeFoldersRemoveRenameAndCopy)
{
    CFTPFile2 f;
    f.CreateDirectories("X:\\cache\\deep\\er|u|p|");
    EXPECT_TRUE(fsys::GetFileStatus(m_dir / "cache/deep/er", nullptr));
    // A path ending in a separator asks whether the folder holds a file. "cache" holds only
    // folders, so the answer is no.
    EXPECT_FALSE(f.FileExists("X:\\cache\\", 0)); // a folder holding no file
    WriteFile(m_dir / "cache/deep/clip.mpg", "abcdef");
    EXPECT_TRUE(f.FileExists("X:\\cache\\deep\\", 0));
    // Forward slashes work as well, and the size argument must match exactly: 6 passes, 7 does
    // not.
    EXPECT_TRUE(f.FileExists("X:/cache/deep/clip.mpg", 6));
    EXPECT_FALSE(f.FileExists("X:/cache/deep/clip.mpg", 7));
    EXPECT_EQ(f.GetSize("X:\\cache\\deep\\clip.mpg"), 6);
    // A missing file reports size 0 rather than an error.
    EXPECT_EQ(f.GetSize("X:\\cache\\deep\\none.mpg"), 0);
    EXPECT_EQ(f.MakeDirectory("X:\\cache"), -1); // exists

    std::string error;
    EXPECT_TRUE(f.CopyFile("X:\\cache\\deep\\clip.mpg", "X:\\copy.mpg|u|p|", true, &error)) << error;
    EXPECT_EQ(ReadFile(m_dir / "copy.mpg"), "abcdef");
    // Repeating the copy onto the now existing destination fails. The message names both paths
    // without the credential suffix.
    EXPECT_FALSE(f.CopyFile("X:\\cache\\deep\\clip.mpg", "X:\\copy.mpg", true, &error));
    EXPECT_EQ(error, "Error copying file X:\\cache\\deep\\clip.mpg to X:\\copy.mpg Error: 17.");

    WriteFile(m_dir / "other.mpg", "other");
    // Renaming onto an existing file fails and leaves that file's content unchanged.
    EXPECT_EQ(f.Rename("X:\\copy.mpg", "X:\\other.mpg"), -1);
    EXPECT_EQ(ReadFile(m_dir / "other.mpg"), "other");
    EXPECT_EQ(f.Rename("X:\\copy.mpg", "X:\\renamed.mpg"), 0);
    EXPECT_EQ(ReadFile(m_dir / "renamed.mpg"), "abcdef");

    std::string trace = m_dir / "trace.log";
    f.SetTraceLogPath(trace);
    // The trace line must name the path without its user and password.
    EXPECT_EQ(f.Remove("X:\\renamed.mpg|user|secret|"), 0);
    EXPECT_FALSE(fsys::FileExists(m_dir / "renamed.mpg"));
    // Removing a file that is already gone still returns 0, while a folder is refused.
    EXPECT_EQ(f.Remove("X:\\renamed.mpg"), 0); // already gone counts as removed
    EXPECT_EQ(f.Remove("X:\\cache"), -1);     // a folder is no file and is still there
    std::string text = ReadFile(trace);
    EXPECT_NE(text.find("CFTPFile2::Remove - Removing file X:\\renamed.mpg starting.\r\n"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("secret"), std::string::npos);
}
