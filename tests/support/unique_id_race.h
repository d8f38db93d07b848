// Unique numbers taken at once by a first- and a second-generation caller on
// two threads of this process and a caller in another process.
#pragma once

#include "files/ftp_file.h"
#include "files/ftp_file2.h"
#include "support/forked_racer.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <iostream>
#include <map>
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

// One number handed out, and whether it came from the taker's own counter
// (the file could not be used; the taker's technical log then says so).
struct TakenId
{
    uint32_t value = 0;
    bool fromCounter = false;
};

template <class File>
TakenId TakeIdWith(const std::string& folder)
{
    File file;
    TakenId taken;
    file.SetTechLogSink([&taken](const std::string&) { taken.fromCounter = true; });
    taken.value = static_cast<uint32_t>(file.GetUniqueId(folder));
    return taken;
}

// Each of the three takes n numbers from the folder's "ID.dat": the numbers
// taken from the file all differ. A number from a taker's own counter may
// repeat any other (it is not coordinated between processes): those are
// left out of the comparison, shown, and counted in *fromCounter.
inline void TakeIdsFromBothGenerationsAndAnotherProcess(const std::string& folder, int n, int* fromCounter)
{
    *fromCounter = 0;
    TempDir out;
    ForkedRacer other([&] {
        std::string ids;
        for (int i = 0; i < n; ++i)
        {
            TakenId taken = TakeIdWith<CFTPFile>(folder);
            ids += LittleEndian(taken.value) + (taken.fromCounter ? 'c' : 'f');
        }
        WriteFile(out / "other", ids);
        return '1';
    });
    ASSERT_TRUE(other.Started());
    std::vector<TakenId> first, second;
    other.Go();
    std::thread older([&] {
        for (int i = 0; i < n; ++i)
            first.push_back(TakeIdWith<CFTPFile>(folder));
    });
    std::thread newer([&] {
        for (int i = 0; i < n; ++i)
            second.push_back(TakeIdWith<CFTPFile2>(folder));
    });
    older.join();
    newer.join();
    ASSERT_EQ(other.Result(600000), '1');
    std::vector<TakenId> all = first;
    all.insert(all.end(), second.begin(), second.end());
    std::string ids = ReadFile(out / "other");
    ASSERT_EQ(ids.size(), static_cast<size_t>(5 * n));
    for (size_t at = 0; at < ids.size(); at += 5)
    {
        const unsigned char* b = reinterpret_cast<const unsigned char*>(ids.data() + at);
        all.push_back({uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24,
                       ids[at + 4] == 'c'});
    }
    std::map<uint32_t, int> fromFile;
    std::string counted;
    for (const TakenId& taken : all)
    {
        if (taken.fromCounter)
        {
            ++*fromCounter;
            counted += " " + std::to_string(taken.value);
        }
        else
            ++fromFile[taken.value];
    }
    if (!counted.empty())
        std::cout << "Numbers from a taker's own counter (the file could not be used):" << counted << "\n";
    for (const auto& [value, times] : fromFile)
        EXPECT_EQ(times, 1) << "the number " << value << " was taken from the file " << times << " times";
}
} // namespace testsupport
