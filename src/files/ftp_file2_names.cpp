// Name-level operations of CFTPFile2: credentials, copy, transfer, remove,
// folders, existence, size and rename.
#include "files/ftp_file2.h"

#include "files/error_mail_notifier.h"
#include "files/ftp_session_pool.h"
#include "files/scope_trace.h"
#include "platform/fs/file_ops.h"
#include "platform/sys/str_format.h"

#include <cerrno>

// Takes a pooled session that honours this object's stop flag. On a failed logon, the server's
// reply becomes the FTP cause, prefixed with the server name.
FtpSession CFTPFile2::OpenSession(const std::string& server, int port, const std::string& user,
                                  const std::string& password)
{
    std::string reply;
    FtpSession session = GetSession(server, port, user, password, &reply, m_pStop);
    if (!session)
        NoteFtpCause(StrFormat("logon to %s: %s", server.c_str(), reply.c_str()));
    return session;
}

void CFTPFile2::NoteFtpCause(const std::string& text)
{
    // Masking here keeps any password in a reply or name out of GetFtpCause.
    m_strFtpCause = MaskName(text);
}

bool CFTPFile2::SetCredentials(std::string& name, std::string* error)
{
    std::string id, password;
    // ParsePath strips the credentials from the name in place; a malformed credentials part fails
    // with its message in *error.
    if (!ParsePath(name, id, password, error))
        return false;
    // A name without credentials keeps the user and password already held, such as those set by
    // UseCredentials or an earlier name.
    if (!id.empty())
    {
        m_strUserId = id;
        m_strPassword = password;
    }
    return true;
}

bool CFTPFile2::ParseFtpUrl(std::string& name, bool sameServer)
{
    // Credentials are stripped first, so the URL parser never sees them.
    if (!SetCredentials(name, &m_strError))
        return false;
    FtpUrl url;
    if (!ParseFtpUrlParts(name, &url))
    {
        m_strError = StrFormat("Invalid URL %s.", MaskName(name).c_str());
        return false;
    }
    // With sameServer, the name must match the server and port of the previous parse; a mismatch
    // returns false without setting any message.
    if (sameServer && (url.strServer != m_strServer || url.nPort != m_nPort))
        return false;
    // Server and port are replaced only for a fresh parse, but the object path is always replaced;
    // callers needing the previous object must save it first.
    if (!sameServer)
    {
        m_strServer = url.strServer;
        m_nPort = url.nPort;
    }
    m_strObject = url.strObject;
    return true;
}

CFTPFile2::Presence CFTPFile2::Probe(const std::string& name, int64_t* length)
{
    std::string found;
    int level = FindFirst(name, &found, nullptr);
    // When FindFirst finds nothing, m_eLastFind tells a confirmed absence from a failed look-up.
    Presence presence = m_eLastFind;
    // Only a level with a non-empty name counts as found; otherwise *length is left untouched.
    if (level >= 0 && !found.empty())
    {
        *length = GetFoundLength(level);
        presence = Presence::kFound;
    }
    // FindClose runs on every path, so a level taken here is always given back.
    FindClose(level);
    return presence;
}

bool CFTPFile2::FileExists(const std::string& name, int64_t minimumLength)
{
    std::string found;
    int result = 0;
    int level = FindFirst(name, &found, &result);
    // For example, minimumLength 1 treats an empty file as absent.
    bool exists = level >= 0 && !found.empty() && GetFoundLength(level) >= minimumLength;
    FindClose(level);
    return exists;
}

int64_t CFTPFile2::GetSize(const std::string& name)
{
    int64_t length = 0;
    // Missing, unknown and empty files all give 0, so callers cannot tell them apart from the
    // result.
    return Probe(name, &length) == Presence::kFound ? length : 0;
}

bool CFTPFile2::CopyFile(const std::string& source, const std::string& destination, bool failIfExists,
                         std::string* error)
{
    if (error)
        error->clear();
    // The caller's names are used unchanged for masking and attachments, while the copies go
    // through URL handling.
    std::string src = source;
    std::string dst = destination;
    IsURL(src);
    IsURL(dst);
    bool srcFtp = IsFTP(src);
    bool dstFtp = IsFTP(dst);
    const std::string shownSrc = MaskName(source), shownDst = MaskName(destination);
    // This text is appended to every failure report, recording which sides were FTP.
    const std::string flags = StrFormat("bInputIsFTP: %s\nbOutputIsFTP: %s\n", srcFtp ? "true" : "false",
                                        dstFtp ? "true" : "false");
    bool ok = false;
    // One of four routes is chosen by which sides are FTP: local to local, local to FTP, FTP to
    // local, or FTP to FTP through a staging file.
    if (!srcFtp && !dstFtp)
    {
        // Local names lose their credentials before they reach the file system.
        if (!SetCredentials(src, &m_strError) || !SetCredentials(dst, &m_strError))
            ok = false;
        else if (fsys::CopyFile(src, dst, failIfExists))
            ok = true;
        else
        {
            // errno is read at once, before masking and formatting can change it.
            const int err = errno;
            m_strError = StrFormat("Error copying file %s to %s Error: %d.", MaskName(source).c_str(),
                                   MaskName(destination).c_str(), err);
            ReportCopyFailure(StrFormat("Error during ::CopyFile(%s, %s, %s)\ndwError: %d\n%s",
                                        shownSrc.c_str(), shownDst.c_str(), failIfExists ? "true" : "false",
                                        err, flags.c_str()),
                              destination);
        }
    }
    else if (!srcFtp)
    {
        // Local to FTP is an upload; PutFTPFile strips the local credentials itself.
        ok = PutFTPFile(src, dst);
        if (!ok)
            ReportCopyFailure(StrFormat("Error during PutFTPFile(%s, %s)\n%s", shownSrc.c_str(),
                                        shownDst.c_str(), flags.c_str()),
                              destination);
    }
    else if (!dstFtp)
    {
        // FTP to local is a download.
        ok = GetFTPFile(src, dst);
        if (!ok)
            ReportCopyFailure(StrFormat("Error during GetFTPFile(%s, %s)\n%s", shownSrc.c_str(),
                                        shownDst.c_str(), flags.c_str()),
                              destination);
    }
    else
    {
        // FTP to FTP goes through a local staging file: it is downloaded there, then uploaded to
        // the destination.
        std::string staging = MakeStagingName();
        // The staging copy stays when a step failed (it may be all there is).
        if (staging.empty() || !GetFTPFile(src, staging))
            ReportCopyFailure(StrFormat("Error during GetFTPFile(%s, %s)\n%s", shownSrc.c_str(),
                                        staging.c_str(), flags.c_str()),
                              staging);
        else if (!PutFTPFile(staging, dst))
            ReportCopyFailure(StrFormat("Error during PutFTPFile(%s, %s)\n%s", staging.c_str(),
                                        shownDst.c_str(), flags.c_str()),
                              staging);
        else
        {
            ok = true;
            // A staging file that cannot be removed is reported, but the copy still succeeds.
            if (Remove(staging) != 0)
                ReportCopyFailure(StrFormat("Error during Remove(%s)\n%s", staging.c_str(), flags.c_str()),
                                  staging);
        }
    }
    // The caller's error string receives m_strError only on failure, so it is left empty on
    // success.
    if (!ok && error)
        *error = m_strError;
    return ok;
}

void CFTPFile2::ReportCopyFailure(const std::string& body, const std::string& attached)
{
    // Nothing is mailed and nothing is recorded while the mailer is disabled.
    if (!IsMailerEnabled())
        return;
    // The attachment list is replaced, not extended, so it holds only this report's name.
    m_Attachments.assign(1, attached);
    std::string mailError;
    // The copy's own error text stays the reason the copy failed; a report
    // that could not be sent is added to it.
    if (!SendEmail("", "CFtpFile::CopyFile Error", body.c_str(), false, &m_Attachments,
                   nullptr, &mailError))
        m_strError += (m_strError.empty() ? "" : " ") + mailError;
}

// Tries at most twice. Each attempt checks the listed size, logs on, transfers, then checks the
// local size against the listing.
bool CFTPFile2::GetFTPFile(const std::string& ftpName, const std::string& localPath)
{
    std::string name = ftpName;
    // A fresh parse sets the server, port and object from this name.
    if (!ParseFtpUrl(name, false))
        return false;
    // The loop works from these snapshots rather than from the members.
    std::string server = m_strServer, object = m_strObject, user = m_strUserId, password = m_strPassword;
    uint16_t port = m_nPort;
    std::string shown = MaskName(ftpName);
    std::string local = localPath;
    // The local path loses any credentials; a malformed part is ignored here.
    SetCredentials(local, nullptr);
    bool ok = false;
    // Up to two attempts, ending early on success or a stop; each attempt, including a successful
    // one, is followed by a pause.
    for (int attempt = 0; attempt < 2 && !ok && !StopRequested(); ++attempt)
    {
        m_strError.clear();
        int64_t sourceSize = 0;
        // The listed size both sets the download limit and is compared afterwards; a zero size
        // counts as failure, so an empty remote file is never fetched.
        Presence source = Probe(name, &sourceSize);
        if (source != Presence::kFound || sourceSize == 0)
            m_strError = StrFormat("Failed to get file %s. Failed to get srce size.", shown.c_str());
        else if (FtpSession session = OpenSession(server, port, user, password); !session)
            m_strError = StrFormat("Failed to get file %s. Failed to logon to server.", shown.c_str());
        else if (!session->TransferFile(object, local, true, true, sourceSize))
        {
            // A download stops once it passes the listed size.
            m_strError = StrFormat("Failed to get file %s. Failed to get file.", shown.c_str());
            NoteFtpCause(session->GetReplyText());
            fsys::RemoveFile(local); // no partial download stays behind
        }
        else
        {
            session.Release();
            // The local size must equal the listed size; for example, 900 bytes received against
            // 1,000 listed notes the shortfall in the FTP cause and fails.
            int64_t destSize = GetSize(local);
            if (destSize != sourceSize)  // the server ended the transfer early
                NoteFtpCause(StrFormat("the transfer gave %lld bytes where the listing gave %lld",
                                       static_cast<long long>(destSize), static_cast<long long>(sourceSize)));
            // A zero local size fails without the removal that the mismatch branch does.
            if (destSize == 0)
                m_strError = StrFormat("Failed to get file %s. Failed to get dest size.", shown.c_str());
            else if (destSize != sourceSize)
            {
                m_strError = StrFormat("Failed to get file %s. File sizes don't match.", shown.c_str());
                fsys::RemoveFile(local);
            }
            else
                ok = true;
        }
        // The pause runs after every attempt, even a successful one.
        PauseAfterFtp();
    }
    // The per-step message is replaced by a general one; the server's answer stays in GetFtpCause.
    if (!ok)
        m_strError = StrFormat("Failed to get file %s.", shown.c_str());
    return ok;
}

// Mirrors GetFTPFile in the other direction, but takes the size from the local file and checks the
// size the server lists after the upload.
bool CFTPFile2::PutFTPFile(const std::string& localPath, const std::string& ftpName)
{
    std::string name = ftpName;
    if (!ParseFtpUrl(name, false))
        return false;
    std::string server = m_strServer, object = m_strObject, user = m_strUserId, password = m_strPassword;
    uint16_t port = m_nPort;
    std::string local = localPath;
    SetCredentials(local, nullptr);
    std::string shown = MaskName(localPath);
    bool ok = false;
    for (int attempt = 0; attempt < 2 && !ok && !StopRequested(); ++attempt)
    {
        m_strError.clear();
        // A zero here means the local file is empty or missing; either way nothing is uploaded.
        int64_t sourceSize = GetSize(local);
        if (sourceSize == 0)
            m_strError = StrFormat("Failed to get file %s. Failed to get srce size.", shown.c_str());
        else if (FtpSession session = OpenSession(server, port, user, password); !session)
            m_strError = StrFormat("Failed to get file %s. Failed to logon to server.", shown.c_str());
        else if (!session->TransferFile(object, local, false, true))
        {
            m_strError = StrFormat("Failed to get file %s. Failed to get file.", shown.c_str());
            NoteFtpCause(session->GetReplyText());
        }
        else
        {
            session.Release();
            int64_t destSize = 0;
            // The upload counts only when the server then lists the file with the same non-zero
            // size.
            if (Probe(name, &destSize) != Presence::kFound || destSize == 0)
                m_strError = StrFormat("Failed to get file %s. Failed to get dest size.", shown.c_str());
            else if (destSize != sourceSize)
                m_strError = StrFormat("Failed to get file %s. File sizes don't match.", shown.c_str());
            else
                ok = true;
        }
        PauseAfterFtp();
    }
    // Unlike GetFTPFile, the last step's own message is kept in m_strError.
    return ok;
}

int CFTPFile2::Remove(const std::string& name)
{
    std::string path = name;
    // Credentials are stripped before the trace, so no password reaches the trace log.
    if (!SetCredentials(path, &m_strError))
        return -1;
    IsURL(path);
    // The trace object lives until return, so it spans the removal and the final probe.
    ScopeTrace trace(m_strTraceLogPath, "CFTPFile2::Remove - Removing file " + path);
    int result = -1;
    if (!IsFTP(path))
        result = fsys::RemoveFile(path) ? 0 : -1;
    else if (ParseFtpUrl(path, false))
    {
        if (FtpSession session = OpenSession(m_strServer, m_nPort, m_strUserId, m_strPassword))
        {
            if (session->SendCommand("DELE " + m_strObject, 2))
                result = 0;
            else
                m_strError = StrFormat("Cannot delete %s: %s", MaskName(path).c_str(),
                                       session->GetReplyText().c_str());
        }
        else
            m_strError = StrFormat("Can't logon to FTP server %s.", m_strServer.c_str());
        // The pause follows even a failed logon.
        PauseAfterFtp();
    }
    // A file that is known to be gone counts as removed; a failed look-up does not.
    int64_t length = 0;
    // For example, if DELE fails because the file is already gone, the probe reports kMissing and
    // the result becomes 0; this check runs for local names too.
    if (result == -1 && Probe(path, &length) == Presence::kMissing)
        result = 0;
    return result;
}

int CFTPFile2::MakeDirectory(const std::string& name)
{
    std::string path = name;
    if (!SetCredentials(path, &m_strError))
        return -1;
    IsURL(path);
    // Local folders are made directly; no pause applies.
    if (!IsFTP(path))
        return fsys::MakeDirectory(path) ? 0 : -1;
    if (!ParseFtpUrl(path, false))
        return -1;
    int result = -1;
    // A refused MKD returns -1 and leaves m_strError unchanged.
    if (FtpSession session = OpenSession(m_strServer, m_nPort, m_strUserId, m_strPassword))
        result = session->SendCommand("MKD " + m_strObject, 2) ? 0 : -1;
    else
        m_strError = StrFormat("Can't logon to FTP server %s.", m_strServer.c_str());
    PauseAfterFtp();
    return result;
}

void CFTPFile2::CreateDirectories(const std::string& path)
{
    std::string p = path;
    IsURL(p);
    // Credentials are stripped only when the name contains '|'; a malformed part stops before any
    // folder is made.
    if (p.find('|') != std::string::npos && !SetCredentials(p, &m_strError))
        return;
    ForEachFolderAlong(p, [this](const std::string& folder) {
        // Each folder's result is ignored, so one failure does not stop the later ones.
        MakeDirectory(folder); // existing folders fail harmlessly
    });
}

int CFTPFile2::Rename(std::string from, std::string to)
{
    // Both names lose their credentials before anything else; the second name's credentials, if
    // any, win.
    if (!SetCredentials(from, &m_strError) || !SetCredentials(to, &m_strError))
        return -1;
    IsURL(from);
    IsURL(to);
    ScopeTrace trace(m_strTraceLogPath, "CFTPFile2::Rename - Renaming file " + from + " to " + to);
    if (!IsFTP(from))
        return RenameLocalFile(from, to, &m_strError);
    // Parsing the source fixes the server and port that the target must match.
    if (!ParseFtpUrl(from, false))
        return -1;
    // Saved because parsing the target replaces m_strObject.
    std::string oldObject = m_strObject;
    // The target must be an FTP name on the same server and port; otherwise the rename fails
    // without a message.
    if (!IsFTP(to) || !ParseFtpUrl(to, true))
        return -1;
    // The logon is checked first, so an unreachable server fails before any look-up.
    FtpSession session = OpenSession(m_strServer, m_nPort, m_strUserId, m_strPassword);
    if (!session)
        return -1;
    // A rename onto an existing name is refused, as it is for local files.
    int64_t length = 0;
    // The session is released before the probe does its own look-up, and a new one is taken
    // afterwards.
    session.Release();
    // A failed look-up is refused like an existing target, so an unchecked name is never
    // overwritten.
    if (Probe(to, &length) != Presence::kMissing)
    {
        m_strError = StrFormat("Cannot rename %s to %s: the target exists or cannot be checked.",
                               MaskName(from).c_str(), MaskName(to).c_str());
        return -1;
    }
    session = OpenSession(m_strServer, m_nPort, m_strUserId, m_strPassword);
    // RNFR must succeed before RNTO is sent; a failure here returns -1 with only the logon cause,
    // if any, recorded.
    if (!session || !session->SendCommand("RNFR " + oldObject, 3) ||
        !session->SendCommand("RNTO " + m_strObject, 2))
        return -1;
    session.Release();
    // Only a completed rename is followed by the pause.
    PauseAfterFtp();
    return 0;
}
