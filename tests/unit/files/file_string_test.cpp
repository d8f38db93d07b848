/*
 * Runs every test twice, once on CFileString and once on CFileString2, through a typed fixture
 * that writes the given content into a temporary file and reads it back line by line. The cases
 * fix how line ends are stripped and how over-long lines are split. They also check that position,
 * reads, writes and seeks agree with the caller's view of the file, that WriteString expands line
 * feeds, and that failures show up as return values and error fields.
 */
#include "files/file_string.h"
#include "files/file_string2.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace
{
// Both generations share one implementation; every test runs on both.
template <typename T> class BufferedFileTest : public ::testing::Test
{
protected:
    // One folder per fixture instance: Make always writes the same name f.txt, so a second Make
    // within one test overwrites the file the first one wrote.
    TempDir m_dir;
    std::string Make(const std::string& content)
    {
        std::string name = m_dir / "f.txt";
        WriteFile(name, content);
        return name;
    }
    // Opens in text mode with sharing allowed and collects each line ReadString delivers until it
    // returns false.
    std::vector<std::string> Lines(const std::string& content)
    {
        T f;
        EXPECT_TRUE(f.Open(Make(content), fsys::modeRead | fsys::shareDenyNone | fsys::typeText));
        std::vector<std::string> lines;
        std::string line;
        while (f.ReadString(line))
            lines.push_back(line);
        // Once ReadString reports the end, the out-parameter must be left empty; stale text from
        // the last line would fail here even when the list itself is right.
        EXPECT_TRUE(line.empty());
        return lines;
    }
};
using Generations = ::testing::Types<CFileString, CFileString2>;
TYPED_TEST_SUITE(BufferedFileTest, Generations);
} // namespace

TYPED_TEST(BufferedFileTest, LineEndsAsATable)
{
    using V = std::vector<std::string>;
    struct Case
    {
        std::string content;
        V lines;
    };
    // Only a trailing LF, or one CR directly before it, is removed: "a\r\r\n" gives "a\r". The
    // length-explicit strings keep their zero byte, so a line must not end at a NUL.
    const Case cases[] = {
        {"a\r\nb\r\n", V{"a", "b"}},
        {"a\nb", V{"a", "b"}},            // last line without LF
        {"", V{}},                        // empty file
        {"\n", V{""}},                    // a lone LF is an empty line
        {"a\r\r\nb\n", V{"a\r", "b"}},    // two CRs keep one
        {"a\rb\n", V{"a\rb"}},            // a CR inside stays
        {std::string("x\0y\n", 4), V{std::string("x\0y", 3)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(this->Lines(c.content), c.lines) << c.content;
}

TYPED_TEST(BufferedFileTest, LongLinesArriveInPiecesWithEveryByteOnce)
{
    std::string longLine;
    for (int i = 0; i < 45000; ++i)
        longLine.push_back(static_cast<char>('a' + i % 26));
    std::string content = "first\n" + longLine + "\nlast\n";
    std::vector<std::string> lines = this->Lines(content);
    // With the long line in one piece there would be only three lines; at least four proves it was
    // split.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.front(), "first");
    EXPECT_EQ(lines.back(), "last");
    std::string joined;
    // Everything between the first and last line is a piece of the long line; joined in order they
    // must match it byte for byte.
    for (size_t i = 1; i + 1 < lines.size(); ++i)
        joined += lines[i];
    EXPECT_EQ(joined, longLine);

    // The buffer form delivers max - 1 bytes at a time and keeps the LF.
    TypeParam f;
    ASSERT_TRUE(f.Open(this->Make("abcdef\nxy"), fsys::modeRead));
    // Four bytes hold three characters plus the terminator: "abcdef\nxy" gives "abc", "def", then
    // the kept LF on its own, then "xy" at end of file.
    char buf[4];
    std::vector<std::string> pieces;
    while (f.ReadString(buf, sizeof buf))
        pieces.push_back(buf);
    EXPECT_EQ(pieces, (std::vector<std::string>{"abc", "def", "\n", "xy"}));
}

TYPED_TEST(BufferedFileTest, PositionReadWriteAndSeekFollowTheCallersView)
{
    std::string body;
    for (int i = 0; i < 30000; ++i)
        body.push_back(static_cast<char>('0' + i % 10));
    // "line one\r\n" is 10 bytes, so after the line read the position is 10 even though the CR was
    // stripped without text mode.
    std::string name = this->Make("line one\r\n" + body);
    TypeParam f;
    ASSERT_TRUE(f.Open(name, fsys::modeReadWrite));
    std::string line;
    ASSERT_TRUE(f.ReadString(line));
    EXPECT_EQ(line, "line one");
    EXPECT_EQ(f.GetPosition(), 10);
    char buf[100];
    EXPECT_EQ(f.Read(buf, 100), 100);
    EXPECT_EQ(std::string(buf, 100), body.substr(0, 100));
    EXPECT_EQ(f.GetPosition(), 110);
    // 110 plus 10 from the current position gives 120, skipping body[100..109].
    EXPECT_EQ(f.Seek(10, fsys::seekCurrent), 120);
    EXPECT_EQ(f.Read(buf, 1), 1);
    EXPECT_EQ(buf[0], body[110]);
    // Writing after a read lands right after the last byte delivered.
    EXPECT_TRUE(f.Write("XY", 2));
    EXPECT_EQ(f.GetPosition(), 123);
    // A large read mixes the buffer and a direct read and delivers in order.
    std::vector<char> big(20000);
    EXPECT_EQ(f.Read(big.data(), 20000), 20000);
    // File offset 123 is body index 113, because the first line takes 10 bytes.
    EXPECT_EQ(std::string(big.data(), 20000), body.substr(113, 20000));
    EXPECT_EQ(f.SeekToBegin(), 0);
    EXPECT_TRUE(f.Close());
    std::string expected = "line one\r\n" + body;
    expected.replace(121, 2, "XY");
    EXPECT_EQ(ReadFile(name), expected);
}

TYPED_TEST(BufferedFileTest, WriteStringTurnsLineFeedsIntoCrLf)
{
    std::string name = this->m_dir / "w.txt";
    TypeParam f;
    ASSERT_TRUE(f.Open(name, fsys::modeCreate | fsys::modeWrite));
    EXPECT_TRUE(f.WriteString("a\nb"));
    EXPECT_TRUE(f.WriteString("c\r\n"));
    EXPECT_TRUE(f.Close());
    // The first LF gains a CR; "c\r\n" already has one but still becomes "c\r\r\n", because the CR
    // before an LF is not checked.
    EXPECT_EQ(ReadFile(name), "a\r\nbc\r\r\n");
}

TYPED_TEST(BufferedFileTest, FailuresComeBackAsResults)
{
    TypeParam full;
    // Writes to /dev/full fail with ENOSPC, which must come back from WriteString and
    // GetLastFileError.
    ASSERT_TRUE(full.Open("/dev/full", fsys::modeWrite | fsys::shareDenyNone));
    EXPECT_FALSE(full.WriteString("data\n"));
    EXPECT_EQ(full.GetLastFileError(), ENOSPC);
    full.Close();

    TypeParam missing;
    fsys::FileError err;
    // The optional FileError receives the errno of the failed open.
    EXPECT_FALSE(missing.Open(this->m_dir / "none.txt", fsys::modeRead, &err));
    EXPECT_EQ(err.nErrno, ENOENT);
    char buf[10];
    // On an object whose Open failed, Read gives 0 bytes, Seek gives -1 and ReadString gives
    // false.
    EXPECT_EQ(missing.Read(buf, 10), 0);
    EXPECT_EQ(missing.Seek(0, fsys::seekBegin), -1);
    std::string line;
    EXPECT_FALSE(missing.ReadString(line));
}
