/*
 * Keeps the last 64-bit result and rebuilds the high half of each reading from it.
 */
#include "platform/sys/tick_extender.h"

namespace sys
{
CTickExtender::CTickExtender(std::function<uint32_t()> reader) : m_fnReader(std::move(reader)) {}

int64_t CTickExtender::Read()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const uint32_t reading = m_fnReader();
    uint64_t high = m_u64Last & 0xFFFFFFFF00000000ull;
    // For example, last 0xFFFFFFF0 and reading 0x10: the reading is lower, so the result becomes
    // 0x100000010.
    if (reading < static_cast<uint32_t>(m_u64Last))
        high += 0x100000000ull;
    m_u64Last = high | reading;
    return static_cast<int64_t>(m_u64Last);
}
} // namespace sys
