// Unique numbers taken at once by a first- and a second-generation caller on
// two threads of this process and a caller in another process.
#pragma once

#include "files/ftp_file.h"
#include "files/ftp_file2.h"
#include "support/forked_racer.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace testsupport
{
// A number as the 4 little-endian bytes "ID.dat" and lock files hold.
inline std::string LittleEndian(uint32_t v)
{
    char b[4] = {char(v & 255), char(v >> 8 & 255), char(v >> 16 & 255), char(v >> 24 & 255)};
    return std::string(b, 4);
}

// Each of the three takes n numbers from the folder's "ID.dat": all 3n differ.
inline void TakeIdsFromBothGenerationsAndAnotherProcess(const std::string& folder, int n)
{
    TempDir out;
    ForkedRacer other([&] {
        std::string ids;
        for (int i = 0; i < n; ++i)
            ids += LittleEndian(static_cast<uint32_t>(CFTPFile().GetUniqueId(folder)));
        WriteFile(out / "other", ids);
        return '1';
    });
    ASSERT_TRUE(other.Started());
    std::vector<int> first, second;
    other.Go();
    std::thread older([&] {
        for (int i = 0; i < n; ++i)
            first.push_back(CFTPFile().GetUniqueId(folder));
    });
    std::thread newer([&] {
        for (int i = 0; i < n; ++i)
            second.push_back(CFTPFile2().GetUniqueId(folder));
    });
    older.join();
    newer.join();
    ASSERT_EQ(other.Result(600000), '1');
    std::set<uint32_t> all(first.begin(), first.end());
    all.insert(second.begin(), second.end());
    std::string ids = ReadFile(out / "other");
    ASSERT_EQ(ids.size(), static_cast<size_t>(4 * n));
    for (size_t at = 0; at < ids.size(); at += 4)
    {
        const unsigned char* b = reinterpret_cast<const unsigned char*>(ids.data() + at);
        all.insert(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    }
    EXPECT_EQ(all.size(), static_cast<size_t>(3 * n)) << "a number was handed out twice";
}
} // namespace testsupport
