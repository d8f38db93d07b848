// Reproducible binary test data covering every byte value.
#pragma once

#include <cstdint>
#include <string>

namespace testsupport
{
inline std::string BinaryPattern(size_t size, uint32_t seed)
{
    std::string s(size, '\0');
    for (char& c : s)
    {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    return s;
}
} // namespace testsupport
