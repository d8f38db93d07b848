/*
 * Checks the INI helpers on real files. A missing file is created with mode 0600, and section and
 * key names match without regard to case. Writing an unchanged value leaves the file untouched. A
 * changed value replaces the file with a new one that keeps the old mode. A value containing a
 * line break is refused.
 */
#include "platform/ini/private_profile.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <sys/stat.h>

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace
{
// Returns the file's inode number, or 0 when stat fails. A changed inode shows the file was
// replaced rather than edited in place.
ino_t Inode(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}
} // namespace

TEST(PrivateProfile, CreatesAMissingFileWithOwnerOnlyMode)
{
    TempDir dir;
    std::string file = dir / "Cardovelline.ini";
    std::string v;
    EXPECT_FALSE(ini::GetProfileString("S", "k", file, v));
    ASSERT_TRUE(ini::WriteProfileString("S", "k", "v", file));
    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_TRUE(ini::GetProfileString("s", "K", file, v));
    EXPECT_EQ(v, "v");
}

TEST(PrivateProfile, LeavesTheFileAloneWhenNothingChanges)
{
    TempDir dir;
    std::string file = dir / "a.ini";
    WriteFile(file, "[S]\r\nk=v\r\n");
    ::chmod(file.c_str(), 0640);
    ino_t before = Inode(file);
    ASSERT_TRUE(ini::WriteProfileString("S", "k", "v", file));
    EXPECT_EQ(Inode(file), before); // a rewrite would rename a new file over it
    ASSERT_TRUE(ini::WriteProfileString("S", "k", "w", file));
    EXPECT_NE(Inode(file), before);
    EXPECT_EQ(ReadFile(file), "[S]\r\nk=w\r\n");
    struct stat st{};
    ::stat(file.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u); // an existing file keeps its mode
}

TEST(PrivateProfile, RefusesLineBreaksAndLeavesNoTemporaryFile)
{
    TempDir dir;
    std::string file = dir / "a.ini";
    WriteFile(file, "[S]\nk=v\n");
    EXPECT_FALSE(ini::WriteProfileString("S", "k", "x\nInjected=1", file));
    EXPECT_EQ(ReadFile(file), "[S]\nk=v\n");
    EXPECT_FALSE(ini::WriteProfileString("S", "k", "v", dir / "missing-folder/a.ini"));
    // Only a.ini may remain. Neither the refused write nor the write into a missing folder may
    // leave a temporary file behind.
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.Path()))
        ++entries;
    EXPECT_EQ(entries, 1);
}
