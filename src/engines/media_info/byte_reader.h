// Random-access reading of a clip's bytes, so the RIFF parsing works the same
// over a file and over a buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>

class CByteReader
{
public:
    virtual ~CByteReader() = default;
    virtual int64_t Length() = 0;
    // Reads up to size bytes at pos; returns the count read (short at the end
    // or on an error).
    virtual size_t ReadAt(int64_t pos, void* buffer, size_t size) = 0;
};

// Reads from bytes held in memory.
class CMemoryByteReader : public CByteReader
{
public:
    explicit CMemoryByteReader(const std::string& bytes) : m_Bytes(bytes) {}
    int64_t Length() override { return static_cast<int64_t>(m_Bytes.size()); }
    size_t ReadAt(int64_t pos, void* buffer, size_t size) override
    {
        if (pos < 0 || pos >= Length())
            return 0;
        const size_t n = std::min(size, m_Bytes.size() - static_cast<size_t>(pos));
        std::memcpy(buffer, m_Bytes.data() + pos, n);
        return n;
    }

private:
    const std::string& m_Bytes;
};
