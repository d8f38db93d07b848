/*
 * Opens a named file either in place, for a local name, or through a private staging copy, for an
 * FTP name, and on Close uploads that copy again when the open was for writing. Open records the
 * remote name, the open flags and whether the name is FTP; Close reads these to decide whether to
 * upload and remove the staging copy. A process-wide pause length and one shared counter back
 * every object. The pause sets how long each FTP step waits afterwards, and the counter numbers
 * staging names, temporary names and fallback unique ids.
 */
#include "files/ftp_file2.h"

#include "files/unique_id.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/staging_folder.h"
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
// The pause in milliseconds, shared by every object; it is atomic so SetFtpPauseMs and a running
// PauseAfterFtp on other threads do not race.
std::atomic<int> g_pauseMs{1000};
} // namespace

void CFTPFile2::SetFtpPauseMs(int ms)
{
    // Negative values are clamped, so -5 stores 0 and each pause then ends at once.
    g_pauseMs = std::max(0, ms);
}

void CFTPFile2::PauseAfterFtp() const
{
    // The deadline is fixed once; polling every 10 ms lets a stop end the wait within about 10 ms
    // instead of the whole pause.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_pauseMs.load());
    while (!StopRequested() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

CTempNameCounter& CFTPFile2::TempNameCounter()
{
    // A function-local static, built on first use, so MakeStagingName, MakeTempNameBeside and
    // GetUniqueId all draw from one counter.
    static CTempNameCounter counter;
    return counter;
}

bool CFTPFile2::MakeTempNameBeside(std::string& name)
{
    return MakeTempNameBesideName(name, TempNameCounter());
}

int CFTPFile2::GetUniqueId(const std::string& path)
{
    return TakeUniqueId(path, TempNameCounter(), m_strUserId, m_strPassword, this, {&m_strError, m_techLog});
}

std::string CFTPFile2::GetUniqueIdText(const std::string& path)
{
    // Zero-padded to five digits, so 42 gives "00042".
    return StrFormat("%05d", GetUniqueId(path));
}

std::string CFTPFile2::MakeStagingName()
{
    std::string folder = fsys::PrivateStagingFolder();
    // An empty result tells Open that no staging copy can be made.
    if (folder.empty())
        return std::string();
    // With number 17 the result is "<folder>/QVDBTemp17.tmp".
    int n = TempNameCounter().Take(9999);
    return StrFormat("%s/QVDBTemp%d.tmp", folder.c_str(), n);
}

bool CFTPFile2::Open(const std::string& name, unsigned flags, fsys::FileError* error)
{
    // The text type bit is cleared before the flags are stored and passed on, so neither the base
    // open nor the staging copy sees it.
    flags &= ~static_cast<unsigned>(fsys::typeText);
    // State left by an earlier use is cleared, so the error text and FTP cause describe only this
    // open.
    ResetReadBuffer();
    m_strError.clear();
    m_strFtpCause.clear();
    m_strRemoteName = name;
    m_nOpenFlags = flags;
    // Credentials never reach the file system or the server as part of a name.
    if (!SetCredentials(m_strRemoteName, &m_strError))
    {
        // The reported name is masked, so a password in the name never reaches the caller's error
        // record.
        if (error)
        {
            error->nErrno = EINVAL;
            error->strName = MaskName(name);
        }
        // Forgetting the name leaves a later Close with nothing recorded.
        m_strRemoteName.clear();
        return false;
    }
    IsURL(m_strRemoteName);
    // This flag is what later makes Close upload and remove the staging copy.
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

    // The staging name is taken before any download, because the download writes straight into it.
    m_strTempName = MakeStagingName();
    if (m_strTempName.empty())
    {
        m_strError = "Cannot make the private staging folder.";
        return false;
    }
    bool writing = (flags & (fsys::modeWrite | fsys::modeReadWrite)) != 0;
    // For example, modeCreate|modeWrite starts empty without contacting the server, while
    // modeCreate|modeNoTruncate|modeWrite downloads first.
    bool startEmpty = (flags & fsys::modeCreate) && !(flags & fsys::modeNoTruncate);
    // Short-circuit: no download is tried when the copy starts empty.
    bool downloaded = !startEmpty && GetFTPFile(m_strRemoteName, m_strTempName);
    if (!startEmpty && !downloaded)
    {
        // Removes whatever a failed download left at the staging name.
        fsys::RemoveFile(m_strTempName);
        auto fail = [&] {
            if (error)
            {
                error->nErrno = ENOENT;
                error->strName = MaskName(name);
            }
            return false;
        };
        // Only a non-writing open without modeCreate fails here; a non-writing open with
        // modeCreate|modeNoTruncate goes on with an empty copy, which Close never uploads.
        if (!writing && !(flags & fsys::modeCreate))
            return fail();
        // Going on with an empty file would overwrite the remote one on Close:
        // only when the server says there is no such file.
        int64_t ignored = 0;
        // A failed look-up (kUnknown) also fails the open, so only a confirmed absence lets an
        // empty copy later replace the remote file.
        if (writing && Probe(m_strRemoteName, &ignored) != Presence::kMissing)
        {
            // Keeps any more specific message already left by the download or the probe.
            if (m_strError.empty())
                m_strError = StrFormat("Failed to get file %s.", MaskName(m_strRemoteName).c_str());
            return fail();
        }
        // The download's failure message is dropped because going on with an empty copy is the
        // intended outcome here.
        m_strError.clear();
    }
    // The staging open is told whether a download filled the staging file.
    if (!OpenStagingCopy(m_strTempName, flags, downloaded, error))
    {
        m_strError = StrFormat("Cannot open the staging copy of %s.", MaskName(m_strRemoteName).c_str());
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
    // The staging file is closed before it is uploaded.
    bool ok = CFileString2::Close();
    if (!ok)
        m_strError = StrFormat("Closing %s failed: %s", MaskName(m_strRemoteName).c_str(),
                               fsys::ErrorText(GetLastFileError()).c_str());
    if (m_bIsFTP)
    {
        // Whether to upload comes from the flags Open stored.
        bool upload = (m_nOpenFlags & (fsys::modeWrite | fsys::modeReadWrite)) != 0;
        // A failed close skips the upload; an upload failure leaves its message in m_strError.
        if (upload && ok && !CopyFile(m_strTempName, m_strRemoteName, true, &m_strError))
            ok = false;
        // A failed upload keeps the staging copy, so nothing written is lost.
        if (!upload || ok)
            fsys::RemoveFile(m_strTempName);
        // Cleared so a second Close on the closed object takes the early return.
        m_bIsFTP = false;
    }
    m_strRemoteName.clear();
    ResetReadBuffer();
    return ok;
}

bool CFTPFile2::WriteText(const std::string& text)
{
    // The flush result and the write result are combined; a failed flush still lets the text be
    // written, but the call returns false.
    bool ok = Flush();
    if (!text.empty() && !WriteString(text.c_str()))
        ok = false;
    return ok;
}

void CFTPFile2::SplitPath(const std::string& path, std::string* folder, std::string* name)
{
    // Either separator counts: "a/b\c.txt" gives folder "a/b\" and name "c.txt", "c.txt" gives
    // folder "" and name "c.txt", and "dir/" gives folder "dir/" and name "".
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
