/*
 * Reads through a fixed buffer window: m_nOffset marks where the unread bytes start and
 * m_nAvailable counts them. The file's own position lies m_nAvailable bytes beyond what the caller
 * has consumed. Read, ReadString and Refill consume and fill that window. Write, Seek, Flush, Sync
 * and Close first drop the window, so the position seen by the caller holds. Each failure stores
 * the file's error through NoteError, and the call reports it in its result.
 */
#include "files/line_buffered_file.h"

#include <algorithm>
#include <cstring>

bool CLineBufferedFile::Open(const std::string& name, unsigned flags, fsys::FileError* error)
{
    // A reopen starts with an empty window and no recorded error.
    m_nOffset = m_nAvailable = 0;
    m_nLastError = 0;
    if (!m_file.Open(name, flags & ~(fsys::typeText | fsys::typeBinary), error))
    {
        m_nLastError = m_file.LastError();
        return false;
    }
    return true;
}

void CLineBufferedFile::Refill()
{
    // For example, a call with 12,000 unread bytes reads nothing.
    if (m_nAvailable >= kRefillBelow)
        return;
    if (m_nOffset != 0)
    {
        // The unread bytes move to the front, so the read fills up to kReadAhead bytes after them.
        std::memmove(m_buffer, m_buffer + m_nOffset, m_nAvailable);
        m_nOffset = 0;
    }
    int64_t n = m_file.Read(m_buffer + m_nAvailable, kReadAhead - m_nAvailable);
    if (n < 0)
    {
        NoteError(m_file.LastError());
        n = 0;
    }
    m_nAvailable += static_cast<int>(n);
    // A zero follows the unread bytes; m_buffer has one byte beyond kReadAhead to hold it.
    m_buffer[m_nOffset + m_nAvailable] = 0;
}

int CLineBufferedFile::FindLineFeed() const
{
    const void* lf = std::memchr(m_buffer + m_nOffset, '\n', m_nAvailable);
    // The index counts from the start of m_buffer, not from m_nOffset; callers subtract m_nOffset.
    return lf ? static_cast<int>(static_cast<const char*>(lf) - m_buffer) : -1;
}

int64_t CLineBufferedFile::Read(void* buffer, int64_t count)
{
    char* out = static_cast<char*>(buffer);
    int64_t delivered = 0;
    // Buffered bytes come first, then a direct read when more than kDirectReadAbove are still
    // wanted, then a refill for a small remainder. With 8,000 unread and a count of 20,000, 8,000
    // come from the buffer and 12,000 straight from the file. With 30 unread and a count of 100,
    // 30 come out, then Refill supplies up to 70.
    if (count > 0 && m_nAvailable > 0)
    {
        int n = static_cast<int>(std::min<int64_t>(m_nAvailable, count));
        std::memcpy(out, m_buffer + m_nOffset, n);
        m_nOffset += n;
        m_nAvailable -= n;
        delivered = n;
    }
    if (count - delivered > kDirectReadAbove)
    {
        int64_t n = m_file.Read(out + delivered, count - delivered);
        if (n < 0)
        {
            NoteError(m_file.LastError());
            n = 0;
        }
        delivered += n;
    }
    if (count - delivered > 0)
    {
        Refill();
        int n = static_cast<int>(std::min<int64_t>(m_nAvailable, count - delivered));
        std::memcpy(out + delivered, m_buffer + m_nOffset, n);
        m_nOffset += n;
        m_nAvailable -= n;
        delivered += n;
    }
    return delivered;
}

bool CLineBufferedFile::Write(const void* buffer, int64_t count)
{
    // Flushing first moves the file back over the read-ahead, so the write lands where the caller
    // stands.
    if (!Flush())
        return false;
    if (!m_file.Write(buffer, count))
    {
        NoteError(m_file.LastError());
        return false;
    }
    return true;
}

bool CLineBufferedFile::Flush()
{
    bool ok = true;
    // The file moves back by the unread count; the window is emptied even when that seek fails.
    if (m_nAvailable != 0 && m_file.Seek(-static_cast<int64_t>(m_nAvailable), fsys::seekCurrent) < 0)
    {
        NoteError(m_file.LastError());
        ok = false;
    }
    m_nOffset = m_nAvailable = 0;
    return ok;
}

bool CLineBufferedFile::Sync()
{
    if (!Flush())
        return false;
    if (!m_file.Sync())
    {
        NoteError(m_file.LastError());
        return false;
    }
    return true;
}

bool CLineBufferedFile::Close()
{
    if (!m_file.IsOpen())
        return true;
    bool ok = Flush();
    if (!m_file.Close())
    {
        NoteError(m_file.LastError());
        ok = false;
    }
    return ok;
}

int64_t CLineBufferedFile::Seek(int64_t offset, int from)
{
    // A relative seek counts from the caller's position, which lies m_nAvailable bytes before the
    // file's. With the file at 1,000 and 200 unread, Seek(10, seekCurrent) asks the file for -190
    // and lands at 810.
    if (from == fsys::seekCurrent)
        offset -= m_nAvailable;
    m_nOffset = m_nAvailable = 0;
    int64_t pos = m_file.Seek(offset, from);
    if (pos < 0)
        NoteError(m_file.LastError());
    return pos;
}

int64_t CLineBufferedFile::SeekToBegin()
{
    return Seek(0, fsys::seekBegin);
}

int64_t CLineBufferedFile::GetPosition()
{
    int64_t pos = m_file.GetPosition();
    if (pos < 0)
    {
        NoteError(m_file.LastError());
        return -1;
    }
    // The same rule works the other way: 1,000 in the file with 200 unread reports 800.
    return pos - m_nAvailable;
}

char* CLineBufferedFile::ReadString(char* buffer, unsigned max)
{
    if (max > 0)
        buffer[0] = 0;
    int lf = FindLineFeed();
    if (lf < 0)
    {
        Refill();
        lf = FindLineFeed();
    }
    if (m_nAvailable == 0)
        return nullptr;
    if (max == 0)
        return buffer;
    // The count includes the LF. A line longer than max - 1 stays partly unread, and the next call
    // returns its rest.
    int want = lf >= 0 ? lf - m_nOffset + 1 : m_nAvailable;
    int n = std::min<int>(want, static_cast<int>(max) - 1);
    std::memcpy(buffer, m_buffer + m_nOffset, n);
    buffer[n] = 0;
    m_nOffset += n;
    m_nAvailable -= n;
    return buffer;
}

bool CLineBufferedFile::ReadString(std::string& line)
{
    int lf = FindLineFeed();
    if (lf < 0)
    {
        Refill();
        lf = FindLineFeed();
    }
    if (m_nAvailable == 0)
    {
        line.clear();
        return false;
    }
    const char* start = m_buffer + m_nOffset;
    if (lf >= 0)
    {
        int len = lf - m_nOffset;
        // Only one CR right before the LF goes: "ab\r\n" gives a length of 3 and keeps 2.
        int keep = len > 0 && start[len - 1] == '\r' ? len - 1 : len;
        line.assign(start, keep);
        // The LF is consumed too, besides the kept bytes.
        m_nAvailable -= len + 1;
        m_nOffset = lf + 1;
    }
    else
    {
        // When no LF is among the buffered bytes (up to kReadAhead), all of them come back as one
        // line, so a longer line arrives in pieces.
        line.assign(start, m_nAvailable);
        m_nOffset += m_nAvailable;
        m_nAvailable = 0;
    }
    return true;
}

bool CLineBufferedFile::WriteString(const char* text)
{
    // Every LF gets a CR in front, including one already after a CR, so "\r\n" is written as
    // "\r\r\n".
    std::string out;
    for (const char* p = text; *p; ++p)
    {
        if (*p == '\n')
            out.push_back('\r');
        out.push_back(*p);
    }
    return Write(out.data(), static_cast<int64_t>(out.size()));
}
