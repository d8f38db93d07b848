// A file with a 20,000-byte read-ahead for line-by-line and small reads, and
// a line writer that writes each LF as CR LF. Any write, seek, flush or
// close first gives the unread bytes back to the file position, so the file
// behaves as if it were read byte by byte. Failures come back as results;
// the errno of the last one stays readable through GetLastFileError.
// CFileString and CFileString2 are this class under their own names.
#pragma once

#include "platform/fs/file.h"

#include <cstdint>
#include <string>

class CLineBufferedFile
{
public:
    static constexpr int kReadAhead = 20000;
    // Below this many unread bytes a read refills the buffer.
    static constexpr int kRefillBelow = 10000;
    // Reads still wanting more than this after the buffer go straight to the file.
    static constexpr int kDirectReadAbove = 5000;

    CLineBufferedFile() = default;
    virtual ~CLineBufferedFile() = default;
    CLineBufferedFile(const CLineBufferedFile&) = delete;
    CLineBufferedFile& operator=(const CLineBufferedFile&) = delete;

    // Opens with the fsys open flags; the text/binary type bits are ignored.
    virtual bool Open(const std::string& name, unsigned flags, fsys::FileError* error = nullptr);
    // The bytes delivered; fewer than asked at the end of the file or on an error.
    virtual int64_t Read(void* buffer, int64_t count);
    // False when not every byte was written.
    virtual bool Write(const void* buffer, int64_t count);
    // Drops the read-ahead, moving the file position back to the caller's.
    virtual bool Flush();
    // Flush, then pushes the written data to the device.
    bool Sync();
    virtual bool Close();
    // from: fsys::seekBegin, seekCurrent, seekEnd. The new position, -1 on error.
    virtual int64_t Seek(int64_t offset, int from);
    virtual int64_t SeekToBegin();
    // The position the caller sees (first unread byte); -1 on error.
    virtual int64_t GetPosition();
    // One line with its LF (and any CR) into buffer, at most max - 1 bytes
    // and a terminating zero; a longer line comes in pieces. Null at the end.
    virtual char* ReadString(char* buffer, unsigned max);
    // One line without its LF and one CR before it; false at the end.
    virtual bool ReadString(std::string& line);
    // The text with each LF written as CR LF, in one write.
    virtual bool WriteString(const char* text);

    bool IsOpen() const { return m_file.IsOpen(); }
    int64_t GetLength() { return m_file.GetLength(); }
    // errno of the last failure since Open, 0 when none.
    int GetLastFileError() const { return m_nLastError; }

protected:
    // Refills when fewer than kRefillBelow bytes are unread.
    void Refill();
    // Index of the first LF among the unread bytes, or -1.
    int FindLineFeed() const;
    void NoteError(int err) { m_nLastError = err; }

    fsys::File m_file;
    int m_nLastError = 0;

private:
    char m_buffer[kReadAhead + 1] = {};
    int m_nOffset = 0;
    int m_nAvailable = 0;
};
