/*
 * Tests ListFolder, which fills a vector with one level of a folder's entries (name, folder flag,
 * last access time) and fails on a missing path or a file. Also tests SetLastWriteTime, which
 * changes the modification time only.
 */
#include "platform/fs/file_time_update.h"
#include "platform/fs/folder_listing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>

#include "support/temp_dir.h"

TEST(FolderListing, ListsOneLevelWithKindsAndAccessTimes)
{
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "old.mpg", "x");
    testsupport::WriteFile(dir / "new.mpg", "y");
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
    testsupport::WriteFile(dir / "sub/inner.mpg", "z");
    // utimbuf is {access, modification}, so old.mpg gets access time 1000000, which entry 1
    // reports back.
    utimbuf times{1000000, 2000000};
    ASSERT_EQ(utime((dir / "old.mpg").c_str(), &times), 0);

    std::vector<fsys::FolderEntry> entries;
    ASSERT_TRUE(fsys::ListFolder(dir.Path() + "/", entries));
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.strName < b.strName; });
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].strName, "new.mpg");
    EXPECT_FALSE(entries[0].bIsFolder);
    // new.mpg was just written, so its access time is the present clock, far past the fixed times
    // set here.
    EXPECT_GT(entries[0].tLastAccess, 2000000);
    EXPECT_EQ(entries[1].strName, "old.mpg");
    EXPECT_EQ(entries[1].tLastAccess, 1000000);
    EXPECT_EQ(entries[2].strName, "sub");
    EXPECT_TRUE(entries[2].bIsFolder);

    EXPECT_FALSE(fsys::ListFolder(dir / "missing", entries));
    // A failed listing leaves the vector empty, dropping the three entries from the first call.
    EXPECT_TRUE(entries.empty());
    EXPECT_FALSE(fsys::ListFolder(dir / "old.mpg", entries));
}

TEST(FolderListing, SetsTheLastWriteTimeOnly)
{
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "a.mpg", "x");
    utimbuf times{3000000, 4000000};
    ASSERT_EQ(utime((dir / "a.mpg").c_str(), &times), 0);
    ASSERT_TRUE(fsys::SetLastWriteTime(dir / "a.mpg", 5000000));
    struct stat st{};
    ASSERT_EQ(stat((dir / "a.mpg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 5000000);
    EXPECT_EQ(st.st_atim.tv_sec, 3000000);
    EXPECT_FALSE(fsys::SetLastWriteTime(dir / "missing.mpg", 5000000));
    // A drive-letter name with no path mapping fails too.
    EXPECT_FALSE(fsys::SetLastWriteTime("Q:\\unmapped\\a.mpg", 5000000));
}
