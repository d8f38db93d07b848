// CByteReader over an open buffered file.
#pragma once

#include "engines/media_info/byte_reader.h"
#include "files/line_buffered_file.h"
#include "platform/fs/file.h"

class CFileByteReader : public CByteReader
{
public:
    explicit CFileByteReader(CLineBufferedFile& file) : m_File(file) {}
    int64_t Length() override { return m_File.GetLength(); }
    // Seeks the shared file and reads from there, moving the file's position. A seek that lands
    // elsewhere, or a failed or empty read, gives 0.
    size_t ReadAt(int64_t pos, void* buffer, size_t size) override
    {
        if (m_File.Seek(pos, fsys::seekBegin) != pos)
            return 0;
        const int64_t got = m_File.Read(buffer, static_cast<int64_t>(size));
        return got > 0 ? static_cast<size_t>(got) : 0;
    }

private:
    CLineBufferedFile& m_File;
};
