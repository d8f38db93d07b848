#include "platform/sys/tick_extender.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

TEST(TickExtender, CountsWrapsOfTheThirtyTwoBitCounter)
{
    std::vector<uint32_t> readings = {0xFFFFFFFAu, 5u, 6u, 0xFFFFFFF0u, 3u};
    size_t i = 0;
    sys::CTickExtender ext([&] { return readings[i++]; });
    EXPECT_EQ(ext.Read(), INT64_C(0xFFFFFFFA));
    EXPECT_EQ(ext.Read(), INT64_C(0x100000005));
    EXPECT_EQ(ext.Read(), INT64_C(0x100000006));
    EXPECT_EQ(ext.Read(), INT64_C(0x1FFFFFFF0));
    EXPECT_EQ(ext.Read(), INT64_C(0x200000003));
}

// Readings from several threads are extended in the order they were taken,
// so a thread never sees a false wrap from a reading older than the last result.
TEST(TickExtender, StaysMonotonicAcrossThreads)
{
    std::atomic<uint32_t> counter{0xFFFF0000u};
    sys::CTickExtender ext([&] { return counter.fetch_add(1); });
    std::atomic<bool> bad{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            int64_t last = 0;
            for (int n = 0; n < 50000; ++n)
            {
                int64_t v = ext.Read();
                if (v <= last || v > INT64_C(0x100000000) + 300000)
                    bad = true;
                last = v;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_FALSE(bad);
}
