// Checksum of a frame's bytes, used by the virtual output device and by tests
// that follow frames through a graph. It reads 64-bit words into four
// independent lanes (FNV-1a steps on whole words), so the multiplications of
// the lanes overlap; the lanes, the tail bytes and the size are then mixed
// into one value. Any changed, moved or missing byte changes the result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace media
{
namespace checksum_detail
{
constexpr uint64_t kBasis = 1469598103934665603ull;
constexpr uint64_t kPrime = 1099511628211ull;

// The finalizer of MurmurHash3: every input bit reaches every output bit.
inline uint64_t Mix(uint64_t x)
{
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ull;
    x ^= x >> 33;
    return x;
}

inline uint64_t Word(const uint8_t* p)
{
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}
} // namespace checksum_detail

inline uint64_t FrameChecksum(const uint8_t* data, size_t size)
{
    using namespace checksum_detail;
    constexpr size_t kLanes = 4;
    uint64_t lane[kLanes] = {kBasis, kBasis + 1, kBasis + 2, kBasis + 3};
    size_t i = 0;
    for (; i + kLanes * 8 <= size; i += kLanes * 8)
        for (size_t k = 0; k < kLanes; ++k)
            lane[k] = (lane[k] ^ Word(data + i + k * 8)) * kPrime;
    for (size_t k = 0; i + 8 <= size; i += 8, ++k)
        lane[k] = (lane[k] ^ Word(data + i)) * kPrime;
    uint64_t tail = kBasis;
    for (; i < size; ++i)
        tail = (tail ^ data[i]) * kPrime;
    uint64_t h = Mix(size ^ tail);
    for (uint64_t l : lane)
        h = Mix(h ^ l);
    return h;
}
} // namespace media
