/*
 * Implements the buffered read path as a window over m_readBuffer. m_nOffset indexes the next
 * unread byte, m_nAvailable counts the unread bytes after it, and m_nPosition is the caller's
 * position, which trails the underlying file's position by m_nAvailable while reading. Read with a
 * null buffer is the internal refill used by Read and ReadString, and it keeps up to kLookBehind
 * consumed bytes before the offset. m_bEof is set once a file read returns fewer bytes than asked,
 * and it stops further refills. Because the file runs ahead, Flush and Seek settle its position
 * from m_nPosition before anything else uses it.
 */
#include "files/look_behind_read_file.h"

#include "files/file_string.h"
#include "files/file_string2.h"
#include "files/ftp_name.h"
#include "platform/fs/file_ops.h"
#include "platform/sys/str_format.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

template <class Base>
void CLookBehindReadFile<Base>::ResetReadBuffer()
{
    // Leaving read mode sends Seek and GetPosition back to Base.
    m_bReadMode = false;
    m_nAvailable = m_nOffset = 0;
    m_nPosition = 0;
    m_bEof = false;
}

template <class Base>
int64_t CLookBehindReadFile<Base>::Read(void* buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    m_bReadMode = true;
    if (m_nAvailable == 0 && m_bEof)
        return 0;
    // A short read tops the buffer up first, so a run of small reads costs one file read per
    // refill. Read(nullptr, kLookBehind) does not recurse further, because its count is not below
    // kLookBehind.
    if (m_nAvailable < count && count < kLookBehind)
        Read(nullptr, kLookBehind);

    char* buf = m_readBuffer.data();
    if (buffer)
    {
        char* out = static_cast<char*>(buffer);
        int64_t delivered = std::min<int64_t>(m_nAvailable, count);
        std::memcpy(out, buf + m_nOffset, static_cast<size_t>(delivered));
        m_nOffset += static_cast<int>(delivered);
        m_nAvailable -= static_cast<int>(delivered);
        m_nPosition += delivered;
        // Whatever the buffer lacks comes straight from the file into the caller's memory, and the
        // buffer is then emptied because the file has moved past it. Example: with 100 bytes
        // available and a count of 5000, 100 bytes are copied and 4900 are read directly.
        if (delivered < count && !m_bEof)
        {
            int64_t want = count - delivered;
            int64_t got = this->m_file.Read(out + delivered, want);
            // A failed file read counts as reading nothing, and being short, it also ends the
            // file.
            if (got < 0)
            {
                this->NoteError(this->m_file.LastError());
                got = 0;
            }
            m_nPosition += got;
            delivered += got;
            if (got < want)
                m_bEof = true;
            m_nOffset = m_nAvailable = 0;
        }
        return delivered;
    }

    // Refill, keeping up to kLookBehind bytes before the offset.
    if (m_nAvailable < count)
    {
        // Example: offset 5000 and available 10 move bytes 3976 to 5009 to the front and set the
        // offset to 1024. The file read may then fill 65535 - 1034 = 64501 bytes.
        if (m_nOffset > kLookBehind)
        {
            std::memmove(buf, buf + m_nOffset - kLookBehind, static_cast<size_t>(kLookBehind + m_nAvailable));
            m_nOffset = kLookBehind;
        }
        if (!m_bEof)
        {
            int want = kReadBuffer - (m_nOffset + m_nAvailable);
            int64_t got = this->m_file.Read(buf + m_nOffset + m_nAvailable, want);
            if (got < 0)
            {
                this->NoteError(this->m_file.LastError());
                got = 0;
            }
            m_nAvailable += static_cast<int>(got);
            if (got < want)
                m_bEof = true;
        }
    }
    // Refill returns 0, and callers learn its outcome from m_nAvailable and m_bEof.
    return 0;
}

template <class Base>
bool CLookBehindReadFile<Base>::ReadString(std::string& line)
{
    m_bReadMode = true;
    if (m_nAvailable == 0 && m_bEof)
    {
        line.clear();
        return false;
    }
    if (m_nAvailable < kLookBehind)
        Read(nullptr, kLookBehind);
    // The end of the file that the refill just found is no line.
    if (m_nAvailable == 0)
    {
        line.clear();
        return false;
    }
    const char* start = m_readBuffer.data() + m_nOffset;
    const void* lf = std::memchr(start, '\n', static_cast<size_t>(m_nAvailable));
    // Without an LF among the buffered bytes, all of them form the line.
    int len = lf ? static_cast<int>(static_cast<const char*>(lf) - start) : m_nAvailable;
    int keep = len;
    while (keep > 0 && start[keep - 1] == '\r')
        --keep;
    line.assign(start, static_cast<size_t>(keep));
    // Example: "ab\r\r\n\rc" gives "ab" and consumes six bytes, the LF and the CR after it
    // included, leaving "c" for the next call.
    int consumed = len;
    if (consumed < m_nAvailable && start[consumed] == '\n')
    {
        ++consumed;
        if (consumed < m_nAvailable && start[consumed] == '\r')
            ++consumed;
    }
    m_nOffset += consumed;
    m_nAvailable -= consumed;
    m_nPosition += consumed;
    return true;
}

template <class Base>
bool CLookBehindReadFile<Base>::Flush()
{
    bool ok = true;
    if (m_bReadMode)
    {
        // Give the read-ahead back, so a write lands at the caller's position.
        if (this->m_file.IsOpen() && this->m_file.Seek(m_nPosition, fsys::seekBegin) < 0)
        {
            this->NoteError(this->m_file.LastError());
            ok = false;
        }
        m_bReadMode = false;
        m_nAvailable = m_nOffset = 0;
        m_bEof = false;
    }
    // Base::Flush runs even when the seek failed, since it is evaluated before ok.
    return Base::Flush() && ok;
}

template <class Base>
int64_t CLookBehindReadFile<Base>::Seek(int64_t offset, int from)
{
    if (!m_bReadMode)
    {
        int64_t pos = Base::Seek(offset, from);
        if (pos >= 0)
            m_nPosition = pos;
        return pos;
    }
    // In read mode the file is ahead by the read-ahead, so a relative seek is made absolute from
    // the caller's position.
    int64_t pos = from == fsys::seekCurrent ? Base::Seek(m_nPosition + offset, fsys::seekBegin)
                                            : Base::Seek(offset, from);
    if (pos < 0)
        return -1;
    // A target inside the buffered span moves the offset with it, so the bytes before the offset
    // still match the file bytes before the new position and stay as look-behind. Example:
    // position 5000, offset 3000, seek to 4000 gives offset 2000. Unread bytes are dropped either
    // way and are read again on the next refill.
    if (pos >= m_nPosition - m_nOffset && pos <= m_nPosition + m_nAvailable)
    {
        m_nOffset += static_cast<int>(pos - m_nPosition);
        m_nPosition = pos;
    }
    else
    {
        m_nPosition = pos;
        m_nOffset = 0;
    }
    m_nAvailable = 0;
    m_bEof = false;
    return m_nPosition;
}

template <class Base>
int64_t CLookBehindReadFile<Base>::SeekToBegin()
{
    return Seek(0, fsys::seekBegin);
}

template <class Base>
int64_t CLookBehindReadFile<Base>::GetPosition()
{
    // While reading, the file's own position is ahead of the caller's, so the tracked one is used.
    return m_bReadMode ? m_nPosition : Base::GetPosition();
}

template <class Base>
bool CLookBehindReadFile<Base>::OpenStagingCopy(const std::string& tempName, unsigned flags, bool downloaded,
                                                fsys::FileError* error)
{
    // The staging copy exists already when a download filled it.
    unsigned stagingFlags = (flags | fsys::modeCreate) & ~static_cast<unsigned>(fsys::modeCreateNew);
    if (downloaded)
        stagingFlags |= fsys::modeNoTruncate;
    else
        stagingFlags &= ~static_cast<unsigned>(fsys::modeNoTruncate);
    if (CLineBufferedFile::Open(tempName, stagingFlags, error))
        return true;
    fsys::RemoveFile(tempName);
    return false;
}

template <class Base>
int CLookBehindReadFile<Base>::RenameLocalFile(const std::string& from, const std::string& to, std::string* error)
{
    if (fsys::RenameNoReplace(from, to))
        return 0;
    *error = StrFormat("Cannot rename %s to %s: %s", MaskName(from).c_str(), MaskName(to).c_str(),
                       fsys::ErrorText(errno).c_str());
    return -1;
}

// The template bodies exist only here, so these two bases are the ones the class can be used with.
template class CLookBehindReadFile<CFileString>;
template class CLookBehindReadFile<CFileString2>;
