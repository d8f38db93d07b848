// The older local-or-FTP file on local names: the patterns of its callers
// (settings files read line by line, cache files read and written whole),
// credentials in local names, search, existence and removal.
#include "files/ftp_file.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/path_map.h"
#include "support/binary_pattern.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace
{
class FtpFileLocal : public ::testing::Test
{
protected:
    void SetUp() override { fsys::SetPathMappings({{"X:", m_dir.Path()}}); }
    void TearDown() override { fsys::SetPathMappings({}); }

    std::vector<std::string> Lines(const std::string& name)
    {
        CFTPFile f;
        EXPECT_TRUE(f.Open(name, fsys::modeRead | fsys::shareDenyNone)) << f.GetErrorText();
        std::vector<std::string> lines;
        std::string line;
        while (f.ReadString(line))
            lines.push_back(line);
        EXPECT_TRUE(line.empty());
        f.Close();
        return lines;
    }
    TempDir m_dir;
};
} // namespace

TEST_F(FtpFileLocal, SettingsFileLinesAcrossLineEnds)
{
    struct Case
    {
        std::string content;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"", {}},
        {"[Section]\r\nKey=Value\r\n", {"[Section]", "Key=Value"}},
        {"two CRs\r\r\nnext", {"two CRs", "next"}},
        {"LF then CR\n\rnext\n", {"LF then CR", "next"}},
        {"\n\nlast without LF", {"", "", "last without LF"}},
    };
    for (const Case& c : cases)
    {
        WriteFile(m_dir / "a.ini", c.content);
        EXPECT_EQ(Lines("X:\\a.ini"), c.lines) << c.content;
    }
    // A long line that crosses the end of the buffered data comes in pieces;
    // every byte arrives once, in order, and the lines after it follow.
    std::string content;
    std::string expected;
    for (int i = 0; i < 200; ++i)
    {
        std::string line(i * 37 % 3000, static_cast<char>('a' + i % 26));
        content += line + "\r\n";
        expected += line;
    }
    content += "last";
    expected += "last";
    WriteFile(m_dir / "long.ini", content);
    std::string joined;
    for (const std::string& line : Lines("X:\\long.ini"))
        joined += line;
    EXPECT_TRUE(joined == expected);
}

TEST_F(FtpFileLocal, CacheFileWrittenInPiecesAndReadWhole)
{
    const std::string data = testsupport::BinaryPattern(300001, 77);
    {
        CFTPFile out;
        fsys::FileError error;
        ASSERT_TRUE(out.Open("X:/$Cache.idx", fsys::modeCreate | fsys::modeWrite | fsys::shareExclusive, &error));
        // No second open while it is written exclusively.
        CFTPFile other;
        EXPECT_FALSE(other.Open("X:\\$Cache.idx", fsys::modeRead | fsys::shareDenyWrite));
        for (size_t at = 0; at < data.size(); at += 4096)
            ASSERT_TRUE(out.Write(data.data() + at, static_cast<int64_t>(std::min<size_t>(4096, data.size() - at))));
        EXPECT_TRUE(out.Close());
    }
    CFTPFile in;
    ASSERT_TRUE(in.Open("X:\\$Cache.idx", fsys::modeRead | fsys::shareDenyWrite));
    ASSERT_EQ(in.GetLength(), static_cast<int64_t>(data.size()));
    std::string back(data.size(), '\0');
    EXPECT_EQ(in.Read(back.data(), static_cast<int64_t>(back.size())), static_cast<int64_t>(data.size()));
    EXPECT_EQ(back, data);
    EXPECT_EQ(in.Read(back.data(), 10), 0);
    EXPECT_TRUE(in.Close());

    // The header cache deletes the file when it is not kept on disk.
    CFTPFile f;
    EXPECT_EQ(f.Remove("X:\\$Cache.idx"), 0);
    EXPECT_FALSE(fsys::FileExists(m_dir / "$Cache.idx"));
    EXPECT_EQ(f.Remove("X:\\$Cache.idx"), 0); // a missing file counts as removed
}

TEST_F(FtpFileLocal, ReadsSeeksAndWritesAtTheCallersPosition)
{
    WriteFile(m_dir / "t.txt", "one\r\ntwo\r\n" + std::string(5000, 'x'));
    CFTPFile f;
    ASSERT_TRUE(f.Open("X:\\t.txt", fsys::modeReadWrite | fsys::shareExclusive));
    std::string line;
    ASSERT_TRUE(f.ReadString(line));
    EXPECT_EQ(line, "one");
    EXPECT_EQ(f.GetPosition(), 5);
    char buf[3];
    EXPECT_EQ(f.Read(buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "two");
    EXPECT_EQ(f.Seek(-3, fsys::seekCurrent), 5);
    EXPECT_TRUE(f.Write("TWO", 3));
    EXPECT_TRUE(f.WriteString(std::string("\n")));
    EXPECT_TRUE(f.WriteString(std::string())); // nothing for an empty text
    EXPECT_EQ(f.SeekToEnd(), 5010);
    EXPECT_TRUE(f.Close());
    EXPECT_EQ(ReadFile(m_dir / "t.txt").substr(0, 12), "one\r\nTWO\r\nxx");
}

TEST_F(FtpFileLocal, CredentialsInLocalNamesAreStrippedAndKept)
{
    WriteFile(m_dir / "a.txt", "content\n");
    CFTPFile f;
    // The credentials part at the end, '/' separators: the local file opens.
    ASSERT_TRUE(f.Open("X:/a.txt|operator|s3cret|", fsys::modeRead));
    EXPECT_EQ(f.GetUserId(), "operator");
    f.Close();
    // A malformed part fails, and the password shows nowhere.
    EXPECT_FALSE(f.Open("X:\\a.txt|operator|s3cret", fsys::modeRead));
    EXPECT_EQ(f.GetErrorText().find("s3cret"), std::string::npos) << f.GetErrorText();
    EXPECT_EQ(f.Remove("X:\\a.txt|operator|s3cret"), -1);
    EXPECT_TRUE(fsys::FileExists(m_dir / "a.txt"));
    // A later name without credentials keeps the earlier ones.
    ASSERT_TRUE(f.Open("X:\\a.txt", fsys::modeRead));
    EXPECT_EQ(f.GetUserId(), "operator");
    f.Close();
    // "ftp:" in capitals is no FTP name: a local path that does not exist.
    EXPECT_FALSE(f.Open("FTP://server/a.txt", fsys::modeRead));
}

TEST_F(FtpFileLocal, SearchExistsAndSizes)
{
    ASSERT_EQ(mkdir((m_dir / "folder").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((m_dir / "folder/sub").c_str(), 0755), 0);
    WriteFile(m_dir / "folder/a.mpg", "aaaa");
    WriteFile(m_dir / "folder/b.mpg", "bb");
    WriteFile(m_dir / "folder/c.txt", "c");
    CFTPFile f;
    std::set<std::string> found;
    for (std::string name = f.FindFirst("X:\\folder\\*.*"); !name.empty(); name = f.FindNext())
        found.insert(name);
    f.FindClose();
    EXPECT_EQ(found, (std::set<std::string>{"a.mpg", "b.mpg", "c.txt"})); // the folder is skipped
    EXPECT_EQ(f.FindFirst("X:\\folder\\*.mpg").empty(), false);
    f.FindClose();
    EXPECT_EQ(f.GetSize("X:\\folder\\a.mpg"), 4);
    EXPECT_EQ(f.GetSize("X:\\folder\\none.mpg"), 0);
    EXPECT_TRUE(f.Exists("X:\\folder\\"));
    EXPECT_TRUE(f.Exists("X:\\folder\\sub"));
    EXPECT_TRUE(f.Exists("X:\\folder\\b.mpg"));
    EXPECT_FALSE(f.Exists("X:\\folder\\none.mpg"));
    EXPECT_EQ(f.MakeDirectory("X:\\folder\\new"), 0);
    EXPECT_EQ(f.MakeDirectory("X:\\folder\\new"), -1);
    EXPECT_EQ(f.CreateDirectories("X:\\deep\\er\\still"), 0);
    EXPECT_TRUE(f.Exists("X:\\deep\\er\\still"));
    // A rename never replaces a file.
    EXPECT_EQ(f.Rename("X:\\folder\\a.mpg", "X:\\folder\\b.mpg"), -1);
    EXPECT_EQ(ReadFile(m_dir / "folder/b.mpg"), "bb");
    EXPECT_EQ(f.Rename("X:\\folder\\a.mpg", "X:\\folder\\d.mpg"), 0);
    EXPECT_TRUE(f.CopyFile("X:\\folder\\d.mpg", "X:\\folder\\e.mpg", nullptr, false, true));
    EXPECT_FALSE(f.CopyFile("X:\\folder\\d.mpg", "X:\\folder\\e.mpg", nullptr, false, true));
    EXPECT_EQ(ReadFile(m_dir / "folder/e.mpg"), "aaaa");
}
