#include "files/ftp_file2.h"

#include "platform/fs/file_ops.h"
#include "platform/sys/str_format.h"

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace
{
std::atomic<int> g_pauseMs{1000};
std::mutex g_stagingMutex;
int g_stagingCounter = 0;
} // namespace

void CFTPFile2::SetFtpPauseMs(int ms)
{
    g_pauseMs = std::max(0, ms);
}

void CFTPFile2::PauseAfterFtp() const
{
    int ms = g_pauseMs;
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string CFTPFile2::MakeStagingName()
{
    std::string folder = fsys::PrivateStagingFolder();
    if (folder.empty())
        return std::string();
    int n;
    {
        std::lock_guard<std::mutex> lock(g_stagingMutex);
        n = g_stagingCounter++;
        if (g_stagingCounter > 9999)
            g_stagingCounter = 0;
    }
    return StrFormat("%s/QVDBTemp%d.tmp", folder.c_str(), n);
}

void CFTPFile2::ResetReadBuffer()
{
    m_bReadMode = false;
    m_nAvailable = m_nOffset = 0;
    m_nPosition = 0;
    m_bEof = false;
}

bool CFTPFile2::Open(const std::string& name, unsigned flags, fsys::FileError* error)
{
    flags &= ~static_cast<unsigned>(fsys::typeText);
    ResetReadBuffer();
    m_strError.clear();
    m_strRemoteName = name;
    m_nOpenFlags = flags;
    // Credentials never reach the file system or the server as part of a name.
    if (!SetCredentials(m_strRemoteName, &m_strError))
    {
        if (error)
        {
            error->nErrno = EINVAL;
            error->strName = MaskName(name);
        }
        m_strRemoteName.clear();
        return false;
    }
    IsURL(m_strRemoteName);
    m_bIsFTP = IsFTP(m_strRemoteName);

    if (!m_bIsFTP)
    {
        if (!CFileString2::Open(m_strRemoteName, flags, error))
        {
            m_strError = StrFormat("Cannot open %s: %s", MaskName(name).c_str(),
                                   fsys::ErrorText(GetLastFileError()).c_str());
            return false;
        }
        return true;
    }

    m_strTempName = MakeStagingName();
    if (m_strTempName.empty())
    {
        m_strError = "Cannot make the private staging folder.";
        return false;
    }
    bool writing = (flags & (fsys::modeWrite | fsys::modeReadWrite)) != 0;
    bool startEmpty = (flags & fsys::modeCreate) && !(flags & fsys::modeNoTruncate);
    bool downloaded = !startEmpty && GetFTPFile(m_strRemoteName, m_strTempName);
    if (!startEmpty && !downloaded)
    {
        fsys::RemoveFile(m_strTempName);
        auto fail = [&] {
            if (error)
            {
                error->nErrno = ENOENT;
                error->strName = MaskName(name);
            }
            return false;
        };
        if (!writing && !(flags & fsys::modeCreate))
            return fail();
        // Going on with an empty file would overwrite the remote one on Close:
        // only when the server says there is no such file.
        int64_t ignored = 0;
        if (writing && Probe(m_strRemoteName, &ignored) != Presence::kMissing)
        {
            if (m_strError.empty())
                m_strError = StrFormat("Failed to get file %s.", MaskName(m_strRemoteName).c_str());
            return fail();
        }
        m_strError.clear();
    }
    // Without a download the staging copy starts empty (a name used before
    // may still hold an old copy).
    unsigned stagingFlags = flags | fsys::modeCreate;
    if (downloaded)
        stagingFlags |= fsys::modeNoTruncate;
    else
        stagingFlags &= ~static_cast<unsigned>(fsys::modeNoTruncate);
    if (!CFileString2::Open(m_strTempName, stagingFlags, error))
    {
        m_strError = StrFormat("Cannot open the staging copy of %s.", MaskName(m_strRemoteName).c_str());
        fsys::RemoveFile(m_strTempName);
        return false;
    }
    return true;
}

bool CFTPFile2::Close()
{
    if (!IsOpen() && !m_bIsFTP)
    {
        m_strRemoteName.clear();
        return true;
    }
    bool ok = CFileString2::Close();
    if (!ok)
        m_strError = StrFormat("Closing %s failed: %s", MaskName(m_strRemoteName).c_str(),
                               fsys::ErrorText(GetLastFileError()).c_str());
    if (m_bIsFTP)
    {
        bool upload = (m_nOpenFlags & (fsys::modeWrite | fsys::modeReadWrite)) != 0;
        if (upload && ok && !CopyFile(m_strTempName, m_strRemoteName, true, &m_strError))
            ok = false;
        // A failed upload keeps the staging copy, so nothing written is lost.
        if (!upload || ok)
            fsys::RemoveFile(m_strTempName);
        m_bIsFTP = false;
    }
    m_strRemoteName.clear();
    ResetReadBuffer();
    return ok;
}

int64_t CFTPFile2::Read(void* buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    m_bReadMode = true;
    if (m_nAvailable == 0 && m_bEof)
        return 0;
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
        if (delivered < count && !m_bEof)
        {
            int64_t want = count - delivered;
            int64_t got = m_file.Read(out + delivered, want);
            if (got < 0)
            {
                NoteError(m_file.LastError());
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
        if (m_nOffset > kLookBehind)
        {
            std::memmove(buf, buf + m_nOffset - kLookBehind, static_cast<size_t>(kLookBehind + m_nAvailable));
            m_nOffset = kLookBehind;
        }
        if (!m_bEof)
        {
            int want = kReadBuffer - (m_nOffset + m_nAvailable);
            int64_t got = m_file.Read(buf + m_nOffset + m_nAvailable, want);
            if (got < 0)
            {
                NoteError(m_file.LastError());
                got = 0;
            }
            m_nAvailable += static_cast<int>(got);
            if (got < want)
                m_bEof = true;
        }
    }
    return 0;
}

bool CFTPFile2::ReadString(std::string& line)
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
    int len = lf ? static_cast<int>(static_cast<const char*>(lf) - start) : m_nAvailable;
    int keep = len;
    while (keep > 0 && start[keep - 1] == '\r')
        --keep;
    line.assign(start, static_cast<size_t>(keep));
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

bool CFTPFile2::Flush()
{
    bool ok = true;
    if (m_bReadMode)
    {
        // Give the read-ahead back, so a write lands at the caller's position.
        if (m_file.IsOpen() && m_file.Seek(m_nPosition, fsys::seekBegin) < 0)
        {
            NoteError(m_file.LastError());
            ok = false;
        }
        m_bReadMode = false;
        m_nAvailable = m_nOffset = 0;
        m_bEof = false;
    }
    return CFileString2::Flush() && ok;
}

int64_t CFTPFile2::Seek(int64_t offset, int from)
{
    if (!m_bReadMode)
    {
        int64_t pos = CFileString2::Seek(offset, from);
        if (pos >= 0)
            m_nPosition = pos;
        return pos;
    }
    int64_t pos = from == fsys::seekCurrent ? CFileString2::Seek(m_nPosition + offset, fsys::seekBegin)
                                            : CFileString2::Seek(offset, from);
    if (pos < 0)
        return -1;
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

int64_t CFTPFile2::SeekToBegin()
{
    return Seek(0, fsys::seekBegin);
}

int64_t CFTPFile2::GetPosition()
{
    return m_bReadMode ? m_nPosition : CFileString2::GetPosition();
}

bool CFTPFile2::WriteText(const std::string& text)
{
    bool ok = Flush();
    if (!text.empty() && !WriteString(text.c_str()))
        ok = false;
    return ok;
}

void CFTPFile2::SplitPath(const std::string& path, std::string* folder, std::string* name)
{
    size_t sep = path.find_last_of("\\/");
    if (sep == std::string::npos)
    {
        if (folder)
            folder->clear();
        if (name)
            *name = path;
        return;
    }
    if (folder)
        *folder = path.substr(0, sep + 1);
    if (name)
        *name = path.substr(sep + 1);
}
