// Extends a 32-bit millisecond counter to 64 bits by counting its wraps.
// A reading lower than the low 32 bits of the last result means the counter
// wrapped. The reading is taken inside the lock, so readings from several
// threads are extended in the order they were taken.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

namespace sys
{
class CTickExtender
{
public:
    // reader: returns the current 32-bit counter value.
    explicit CTickExtender(std::function<uint32_t()> reader);
    int64_t Read();

private:
    std::function<uint32_t()> m_fnReader;
    std::mutex m_mutex;
    uint64_t m_u64Last = 0;
};
} // namespace sys
