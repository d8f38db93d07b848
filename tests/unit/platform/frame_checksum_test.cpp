// The frame checksum: any changed, swapped or missing byte changes it, at any
// place of a frame (the word lanes, the rest words and the tail bytes).
#include "platform/media/frame_checksum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using media::FrameChecksum;

namespace
{
std::vector<uint8_t> Frame(size_t size)
{
    std::vector<uint8_t> f(size);
    for (size_t i = 0; i < size; ++i)
        f[i] = static_cast<uint8_t>((i * 131) ^ (i >> 8));
    return f;
}
} // namespace

TEST(FrameChecksum, EveryChangedOrSwappedByteChangesIt)
{
    // Sizes with whole lane blocks, rest words and tail bytes.
    for (size_t size : {size_t{1}, size_t{7}, size_t{8}, size_t{31}, size_t{32}, size_t{45}, size_t{1000}})
    {
        const std::vector<uint8_t> frame = Frame(size);
        const uint64_t sum = FrameChecksum(frame.data(), frame.size());
        EXPECT_EQ(FrameChecksum(frame.data(), frame.size()), sum) << "same bytes, same sum";
        for (size_t at = 0; at < size; ++at)
            for (uint8_t bit : {uint8_t{0x01}, uint8_t{0x80}})
            {
                std::vector<uint8_t> changed = frame;
                changed[at] ^= bit;
                EXPECT_NE(FrameChecksum(changed.data(), changed.size()), sum) << "size " << size << " byte " << at;
            }
        if (size >= 16)
        {
            // Two whole words change places (different lanes, then the same lane).
            for (size_t other : {size_t{8}, size_t{32}})
            {
                if (other + 8 > size)
                    continue;
                std::vector<uint8_t> swapped = frame;
                std::swap_ranges(swapped.begin(), swapped.begin() + 8, swapped.begin() + static_cast<long>(other));
                EXPECT_NE(FrameChecksum(swapped.data(), swapped.size()), sum) << "size " << size << " swap " << other;
            }
        }
    }
}

TEST(FrameChecksum, ZerosOfDifferentLengthsDiffer)
{
    const std::vector<uint8_t> zeros(64, 0);
    std::vector<uint64_t> sums;
    for (size_t n = 0; n <= zeros.size(); ++n)
        sums.push_back(FrameChecksum(zeros.data(), n));
    std::sort(sums.begin(), sums.end());
    EXPECT_EQ(std::adjacent_find(sums.begin(), sums.end()), sums.end());
}
