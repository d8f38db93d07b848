// Checksum of a frame's bytes (64-bit FNV-1a), used by the virtual output
// device and by tests that follow frames through a graph.
#pragma once

#include <cstddef>
#include <cstdint>

namespace media
{
inline uint64_t FrameChecksum(const uint8_t* data, size_t size)
{
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < size; ++i)
    {
        h ^= data[i];
        h *= 1099511628211ull;
    }
    return h;
}
} // namespace media
