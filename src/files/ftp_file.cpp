// CFTPFile: open, close, staging copies and the held cached connection.
#include "files/ftp_file.h"

#include "files/ftp_connection_cache.h"
#include "files/ftp_name.h"
#include "platform/fs/file_find.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/staging_folder.h"
#include "platform/sys/str_format.h"

#include <cerrno>
#include <sys/stat.h>

namespace
{
// Staging copies of this class have a folder of their own inside the private
// staging folder, so their names never meet those of the newer class.
constexpr const char* kStagingSubfolder = "/first";
} // namespace

// One counter shared by every object, made on first use; C++ initialises a function-local static
// only once, even when several threads reach it.
CTempNameCounter& CFTPFile::TempNameCounter()
{
    static CTempNameCounter counter;
    return counter;
}

CFTPFile::CFTPFile() = default;

// Only gives the slot back: a staging copy that was never closed is neither uploaded nor removed.
CFTPFile::~CFTPFile()
{
    ReleaseConnection();
}

// A name without credentials leaves the current user and password in force, such as those from
// UseCredentials or an earlier open.
bool CFTPFile::ApplyCredentials(std::string& name, std::string& error)
{
    std::string id, password;
    if (!ParsePath(name, id, password, &error))
        return false;
    if (!id.empty())
    {
        m_strUserId = id;
        m_strPassword = password;
    }
    return true;
}

// An empty result means failure: no private staging folder, a subfolder that cannot be made, or
// 10,000 tries that all met existing names.
std::string CFTPFile::TakeStagingFile()
{
    std::string root = fsys::PrivateStagingFolder();
    if (root.empty())
        return std::string();
    std::string folder = root + kStagingSubfolder;
    // An existing subfolder is accepted; a new one gets owner-only permissions.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::string();
    // A name still in use (a copy kept after a failed upload, or a file open
    // since the numbers came round) is passed over: created new or not at all.
    for (int tries = 0; tries < 10000; ++tries)
    {
        int n = TempNameCounter().Take(9999);
        std::string name = StrFormat("%s/QVDBTemp%d.tmp", folder.c_str(), n);
        fsys::File file;
        // modeCreateNew makes the open fail when the name exists, so a returned name is one this
        // call created.
        if (file.Open(name, fsys::modeCreate | fsys::modeCreateNew | fsys::modeWrite | fsys::shareExclusive))
            return name;
        // Any failure other than an existing name ends the search at once.
        if (file.LastError() != EEXIST)
            return std::string();
    }
    return std::string();
}

bool CFTPFile::Open(const std::string& name, unsigned flags, fsys::FileError* error)
{
    ResetReadBuffer();
    m_strError.clear();
    m_bIsFTP = false;
    m_nOpenFlags = flags;
    m_strName = name;
    // Reports the masked name as given, not the stripped m_strName, and clears m_strName so the
    // object counts as unopened.
    auto fail = [&](int err) {
        if (error)
        {
            error->nErrno = err;
            error->strName = MaskName(name);
        }
        m_strName.clear();
        return false;
    };
    // Credentials never reach the file system or a log as part of a name.
    if (!ApplyCredentials(m_strName, m_strError))
        return fail(EINVAL);
    IsURL(m_strName);
    if (!IsFTP(m_strName))
    {
        if (!CFileString::Open(m_strName, flags, error))
        {
            m_strError = StrFormat("Cannot open %s: %s", MaskName(name).c_str(),
                                   fsys::ErrorText(GetLastFileError()).c_str());
            return fail(GetLastFileError());
        }
        return true;
    }
    // A slot is held before the staging copy is made; when OpenStaged fails, the slot is given
    // back, or was already dropped inside it, in which case m_nSlot is -1 and the release does
    // nothing.
    if (!AcquireConnection(m_strName, &m_strRemotePath))
        return fail(ENOENT);
    if (!OpenStaged(flags, error))
    {
        ReleaseConnection();
        return fail(ENOENT);
    }
    m_bIsFTP = true;
    return true;
}

bool CFTPFile::OpenStaged(unsigned flags, fsys::FileError* error)
{
    m_strTempName = TakeStagingFile();
    if (m_strTempName.empty())
    {
        m_strError = "Cannot make a staging copy in the private staging folder.";
        return false;
    }
    bool text = (flags & fsys::typeText) != 0;
    bool writing = (flags & (fsys::modeWrite | fsys::modeReadWrite)) != 0;
    // Example: modeCreate|modeWrite starts empty with no download; modeWrite alone downloads, and
    // a failed download fails the open; modeCreate|modeNoTruncate|modeWrite downloads and goes on
    // with an empty copy only when the server reported the file missing.
    bool startEmpty = (flags & fsys::modeCreate) && !(flags & fsys::modeNoTruncate);
    bool downloaded = !startEmpty && GetHeld(m_strRemotePath, m_strTempName, text);
    if (!startEmpty && !downloaded)
    {
        net::InternetFtpConnection* connection = FtpConnectionOf(m_nSlot);
        bool missing = connection && connection->RemoteFileMissing();
        // Going on with an empty copy would overwrite the remote file on
        // Close: only when the server said there is no such file.
        if (!(flags & fsys::modeCreate) || (writing && !missing))
        {
            // A download that failed for any other reason drops the slot, so its connection is
            // closed instead of being cached again.
            if (!missing)
                DropConnection();
            fsys::RemoveFile(m_strTempName);
            return false;
        }
        // The download error is cleared because an empty copy is the expected outcome here.
        m_strError.clear();
    }
    if (!OpenStagingCopy(m_strTempName, flags, downloaded, error))
    {
        m_strError = StrFormat("Cannot open the staging copy of %s.", MaskName(m_strName).c_str());
        return false;
    }
    return true;
}

bool CFTPFile::Close()
{
    bool ok = CFileString::Close();
    if (!ok)
        m_strError = StrFormat("Closing %s failed: %s", MaskName(m_strName).c_str(),
                               fsys::ErrorText(GetLastFileError()).c_str());
    if (m_bIsFTP)
    {
        bool upload = (m_nOpenFlags & (fsys::modeWrite | fsys::modeReadWrite)) != 0;
        // The upload runs only after the local close succeeded; a failed close of a writing open
        // leaves ok false, so its staging copy is kept as well.
        if (upload && ok && !PutHeld(m_strTempName, m_strRemotePath, (m_nOpenFlags & fsys::typeText) != 0))
            ok = false;
        // A failed upload keeps the staging copy, so nothing written is lost.
        if (!upload || ok)
            fsys::RemoveFile(m_strTempName);
        // The slot is released, not dropped, even after a failed upload, so its connection stays
        // cached.
        ReleaseConnection();
        m_bIsFTP = false;
    }
    m_strName.clear();
    ResetReadBuffer();
    return ok;
}

// url is taken by value because ApplyCredentials strips it in place; a slot this object still held
// is given back first.
bool CFTPFile::AcquireConnection(std::string url, std::string* remotePath)
{
    ReleaseConnection();
    m_strServer.clear();
    if (!ApplyCredentials(url, m_strError))
        return false;
    IsURL(url);
    FtpUrl parts;
    if (!IsFTP(url) || !ParseFtpUrlParts(url, &parts))
    {
        m_strError = StrFormat("Invalid URL %s.", MaskName(url).c_str());
        return false;
    }
    std::string why;
    // Uses the process-wide time-out of the control-connection client, so SetTimeoutMs covers both
    // layers.
    m_nSlot = AcquireFtpConnection(parts.strServer, parts.nPort, m_strUserId, m_strPassword,
                                   CFtpClient2::TimeoutMs(), &why);
    if (m_nSlot < 0)
    {
        m_strError = StrFormat("Cannot connect to FTP server %s: %s", parts.strServer.c_str(), why.c_str());
        return false;
    }
    m_strServer = parts.strServer;
    *remotePath = parts.strObject;
    return true;
}

void CFTPFile::ReleaseConnection()
{
    if (m_nSlot >= 0)
        ReleaseFtpConnection(m_nSlot);
    // m_nSlot is -1 whenever no slot is held, which lets the destructor and repeated calls run
    // safely.
    m_nSlot = -1;
}

void CFTPFile::DropConnection()
{
    if (m_nSlot >= 0)
        DropFtpConnection(m_nSlot);
    m_nSlot = -1;
}

std::string CFTPFile::InternetErrorText() const
{
    // A slot of -1 or one no longer held gives null here.
    net::InternetFtpConnection* connection = FtpConnectionOf(m_nSlot);
    if (!connection)
        return "No FTP connection.";
    std::string text;
    // The error-code line only when the connection reports a nonzero error; the server's last
    // response is always appended.
    if (connection->LastError() != 0)
        text = StrFormat("Error code: %d\n %s\n", connection->LastError(), connection->LastErrorText().c_str());
    return text + connection->LastResponse();
}

bool CFTPFile::GetHeld(const std::string& remotePath, const std::string& localPath, bool text)
{
    net::InternetFtpConnection* connection = FtpConnectionOf(m_nSlot);
    // A slot no longer held gives a null connection and counts as a failed download.
    bool ok = connection && connection->GetFile(remotePath, localPath, text);
    if (!ok)
        m_strError = StrFormat("Failed to get file %s. %s", MaskName(remotePath).c_str(), InternetErrorText().c_str());
    return ok;
}

bool CFTPFile::PutHeld(const std::string& localPath, const std::string& remotePath, bool text)
{
    net::InternetFtpConnection* connection = FtpConnectionOf(m_nSlot);
    bool ok = connection && connection->PutFile(localPath, remotePath, text);
    if (!ok)
        m_strError = StrFormat("Failed to put file %s. %s", MaskName(remotePath).c_str(), InternetErrorText().c_str());
    return ok;
}

bool CFTPFile::WriteString(const std::string& text)
{
    // An empty string succeeds without writing anything; any other string goes to the const char*
    // overload brought in from the base.
    return text.empty() || WriteString(text.c_str());
}

void CFTPFile::CloseAllConnections()
{
    // Held slots keep their connections.
    CloseIdleFtpConnections();
}

int CFTPFile::CountHeldConnections()
{
    return CountHeldFtpConnections();
}

int CFTPFile::CountCachedConnections()
{
    return CountCachedFtpConnections();
}
