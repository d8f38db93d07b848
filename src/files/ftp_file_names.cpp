// Name-level operations of CFTPFile: search, existence, remove, folders,
// rename and copies.
#include "files/ftp_file.h"

#include "files/ftp_connection_cache.h"
#include "files/ftp_name.h"
#include "platform/fs/file_find.h"
#include "platform/fs/file_ops.h"
#include "platform/sys/str_format.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

namespace
{
// Pause between the polls of Remove, in milliseconds. It is loaded afresh before each sleep, so a
// value set through SetRemovePollMs applies from the next poll. At the default, the 35 polls can
// hold Remove for about 35 seconds.
std::atomic<int> g_removePollMs{1000};
// Polls of Remove waiting for a deleted FTP file to leave the listing.
constexpr int kRemovePolls = 35;

bool HasWildcard(const std::string& s)
{
    return s.find_first_of("*?") != std::string::npos;
}
} // namespace

void CFTPFile::SetRemovePollMs(int ms)
{
    // Negative values become 0, which makes Remove poll without pausing.
    g_removePollMs = ms < 0 ? 0 : ms;
}

// Starts a search and returns its first file name, or "" when nothing matches or on error, with
// m_strError set for the error. It sets the search members that FindNext, GetFoundLength,
// GetFoundTime, Probe and FindClose read, so those calls belong after it. A local finder left from
// an earlier search is closed first.
std::string CFTPFile::FindFirst(const std::string& name)
{
    std::string path = name;
    m_bSearchMore = false;
    m_bSearchRefused = false;
    m_strSearchPattern.clear();
    // A malformed credentials part is never sent on as part of a name.
    if (path.find('|') != std::string::npos && !ApplyCredentials(path, m_strError))
        return std::string();
    IsURL(path);
    m_bSearchIsFTP = IsFTP(path);
    if (m_finder)
    {
        m_finder->Close();
        m_finder.reset();
    }
    if (m_bSearchIsFTP)
    {
        FtpUrl url;
        if (!ParseFtpUrlParts(path, &url))
        {
            m_strError = StrFormat("Invalid URL %s.", MaskName(path).c_str());
            return std::string();
        }
        if (!m_client.LogOnToServer(url.strServer, url.nPort, m_strUserId, m_strPassword))
        {
            m_strError = StrFormat("Can't logon to FTP server %s.", url.strServer.c_str());
            return std::string();
        }
        // Wildcards are matched here, so servers that cannot list them work too.
        std::string listPath = url.strObject;
        size_t slash = listPath.rfind('/');
        if (slash != std::string::npos && HasWildcard(listPath.substr(slash + 1)))
        {
            m_strSearchPattern = listPath.substr(slash + 1);
            listPath = slash == 0 ? "/" : listPath.substr(0, slash);
        }
        // Only a positive List result starts the walk; any other result frees the listing at once.
        m_bSearchMore = m_client.List(listPath) > 0;
        // Kept so that Probe can count a refused listing as an answer (missing) rather than an
        // unknown.
        m_bSearchRefused = m_client.ListingRefused();
        if (!m_bSearchMore)
            m_client.FreeList();
    }
    else
    {
        m_finder = std::make_unique<fsys::FileFind>();
        // errno is cleared so that an ENOENT read after a failed FindFile comes from that call.
        // Only ENOENT marks the search refused.
        errno = 0;
        m_bSearchMore = m_finder->FindFile(path);
        m_bSearchRefused = !m_bSearchMore && errno == ENOENT;
    }
    return FindNext();
}

// Returns the next file name, or "" at the end; folders are never returned. For FTP, the pattern
// split off in FindFirst is matched here.
std::string CFTPFile::FindNext()
{
    while (m_bSearchMore)
    {
        if (m_bSearchIsFTP)
        {
            m_bSearchMore = m_client.GetNextListEntry();
            if (!m_bSearchMore)
                break;
            const FTP_LIST_ENTRY& entry = m_client.GetListEntry();
            if (entry.nTryCwd)
                continue; // folders and links
            std::string bare = BareFileName(entry.strName);
            // A line that parses to an empty name is passed over: an empty
            // result would end the search early.
            if (bare.empty())
                continue;
            if (!m_strSearchPattern.empty() && !fsys::MatchesWildcard(bare, m_strSearchPattern))
                continue;
            return bare;
        }
        if (!m_finder)
            break;
        // FindNextFile advances before the entry is read, and its false result only stops the next
        // pass, so the last local entry is still returned.
        m_bSearchMore = m_finder->FindNextFile();
        if (!m_finder->IsDirectory())
            return m_finder->GetFileName();
    }
    return std::string();
}

// Frees the local finder and stops the walk; the FTP listing held by m_client is not freed here.
void CFTPFile::FindClose()
{
    if (m_finder)
    {
        m_finder->Close();
        m_finder.reset();
    }
    m_bSearchMore = false;
}

// Describes the entry that FindFirst or FindNext last returned, so it means something only after a
// non-empty name.
int64_t CFTPFile::GetFoundLength()
{
    if (m_bSearchIsFTP)
        return m_client.GetListEntry().nSize;
    return m_finder ? m_finder->GetLength() : 0;
}

int64_t CFTPFile::GetFoundTime()
{
    if (m_bSearchIsFTP)
        return m_client.GetListEntry().nMtime;
    return m_finder ? m_finder->GetLastWriteTime() : 0;
}

int64_t CFTPFile::GetSize(const std::string& name)
{
    // A missing file and an empty file both give 0.
    int64_t size = FindFirst(name).empty() ? 0 : GetFoundLength();
    FindClose();
    return size;
}

// Gives a three-way answer. kFound means a file, not a folder, matched. kMissing means nothing
// matched but the FTP listing succeeded or the search was refused. kUnknown covers everything
// else, such as a failed logon. foundTime is written only when the name is found.
CFTPFile::Presence CFTPFile::Probe(const std::string& name, int64_t* foundTime)
{
    bool found = !FindFirst(name).empty();
    if (found && foundTime)
        *foundTime = GetFoundTime();
    bool listed = m_bSearchIsFTP && m_client.ListingSucceeded();
    bool refused = m_bSearchRefused;
    FindClose();
    if (found)
        return Presence::kFound;
    return listed || refused ? Presence::kMissing : Presence::kUnknown;
}

bool CFTPFile::Exists(const std::string& name)
{
    bool exists = false;
    return LookUp(name, &exists) && exists;
}

// Returns true when the answer is known and then sets *exists; false means the look-up failed.
// Locally a folder counts as found, while an FTP name goes through Probe, which sees only files.
bool CFTPFile::LookUp(const std::string& name, bool* exists)
{
    *exists = false;
    std::string path = name;
    if (path.find('|') != std::string::npos && !ApplyCredentials(path, m_strError))
        return false;
    IsURL(path);
    Presence presence = Presence::kUnknown;
    if (IsFTP(path))
        presence = Probe(path);
    else
    {
        // A trailing backslash is dropped so that "dir\" is looked up as "dir".
        if (!path.empty() && path.back() == '\\')
            path.pop_back();
        fsys::FileStatus status;
        fsys::FileFind finder;
        // A pattern is found when FindFile matches anything. Without a pattern, a failed status
        // read counts as missing only for ENOENT or ENOTDIR; any other error leaves the answer
        // unknown.
        if (HasWildcard(path))
            presence = finder.FindFile(path) ? Presence::kFound : Presence::kMissing;
        else if (fsys::GetFileStatus(path, &status)) // a file or a folder
            presence = Presence::kFound;
        else if (errno == ENOENT || errno == ENOTDIR)
            presence = Presence::kMissing;
    }
    *exists = presence == Presence::kFound;
    return presence != Presence::kUnknown;
}

int CFTPFile::Remove(const std::string& name)
{
    return RemoveName(name, true);
}

// Returns 0 when the name is removed or known to be gone, -1 otherwise. With waitUntilUnlisted, a
// successful FTP delete is followed by up to kRemovePolls probes while the file is still listed.
// After the last poll, the result stays 0 even if the file is still listed.
int CFTPFile::RemoveName(const std::string& name, bool waitUntilUnlisted)
{
    m_strError.clear();
    std::string path = name;
    // A malformed credentials part is never sent on as part of a name.
    if (!ApplyCredentials(path, m_strError))
        return -1;
    IsURL(path);
    // Any failure, local or FTP, becomes 0 below when a last Probe reports the name missing, for
    // example a file already deleted elsewhere. m_strError keeps whatever was set on the way.
    int result = -1;
    if (!IsFTP(path))
        result = fsys::RemoveFile(path) ? 0 : -1;
    else
    {
        FtpUrl url;
        if (!ParseFtpUrlParts(path, &url))
            m_strError = StrFormat("Invalid URL %s.", MaskName(path).c_str());
        else
        {
            CFtpClient client;
            if (client.LogOnToServer(url.strServer, url.nPort, m_strUserId, m_strPassword))
            {
                if (client.DeleteRemoteFile(url.strObject))
                    result = 0;
                else
                    m_strError = StrFormat("Cannot delete %s: %s", MaskName(path).c_str(),
                                           client.GetReplyText().c_str());
                client.LogOffServer();
            }
            else
                m_strError = StrFormat("Can't logon to FTP server %s.", url.strServer.c_str());
        }
        // Some servers list a deleted file for a while yet.
        for (int poll = 0; waitUntilUnlisted && result == 0 && poll < kRemovePolls && Probe(path) == Presence::kFound;
             ++poll)
            std::this_thread::sleep_for(std::chrono::milliseconds(g_removePollMs.load()));
    }
    // A file known to be gone counts as removed; a failed look-up does not.
    if (result != 0 && Probe(path) == Presence::kMissing)
        result = 0;
    return result;
}

// For FTP, AcquireConnection yields the server-side path and the connection in m_nSlot.
// ReleaseConnection gives it back whether or not the folder was made.
int CFTPFile::MakeDirectory(const std::string& name)
{
    std::string path = name;
    if (!ApplyCredentials(path, m_strError))
        return -1;
    IsURL(path);
    if (!IsFTP(path))
        return fsys::MakeDirectory(path) ? 0 : -1;
    std::string remote;
    if (!AcquireConnection(path, &remote))
        return -1;
    int result = FtpConnectionOf(m_nSlot)->CreateDirectory(remote) ? 0 : -1;
    if (result != 0)
        m_strError = StrFormat("Cannot make folder %s. %s", MaskName(path).c_str(), InternetErrorText().c_str());
    ReleaseConnection();
    return result;
}

// Ignores each failure so that existing folders do not stop the walk, and returns 0 in every case,
// even for a malformed credentials part.
int CFTPFile::CreateDirectories(const std::string& path)
{
    std::string p = path;
    IsURL(p);
    if (!ApplyCredentials(p, m_strError))
        return 0;
    ForEachFolderAlong(p, [this](const std::string& folder) {
        MakeDirectory(folder); // existing folders fail harmlessly
    });
    return 0;
}

// Credentials in to are parsed out and dropped, and only its path part is used. The rename runs on
// the connection of from, so a server named in to plays no part. A local from goes to
// RenameLocalFile.
int CFTPFile::Rename(std::string from, std::string to)
{
    std::string ignoredId, ignoredPassword;
    if (!ApplyCredentials(from, m_strError) || !ParsePath(to, ignoredId, ignoredPassword, &m_strError))
        return -1;
    IsURL(from);
    IsURL(to);
    if (!IsFTP(from))
        return RenameLocalFile(from, to, &m_strError);
    FtpUrl target;
    if (!IsFTP(to) || !ParseFtpUrlParts(to, &target))
    {
        m_strError = StrFormat("Invalid URL %s.", MaskName(to).c_str());
        return -1;
    }
    // The rename happens on the server of the old name.
    std::string oldPath;
    if (!AcquireConnection(from, &oldPath))
        return -1;
    int result = FtpConnectionOf(m_nSlot)->Rename(oldPath, target.strObject) ? 0 : -1;
    if (result != 0)
        m_strError = StrFormat("Cannot rename %s to %s. %s", MaskName(from).c_str(), MaskName(to).c_str(),
                               InternetErrorText().c_str());
    ReleaseConnection();
    return result;
}

bool CFTPFile::DownloadFile(const std::string& url, const std::string& localPath, bool text)
{
    std::string local = localPath;
    std::string remote;
    if (!ApplyCredentials(local, m_strError) || !AcquireConnection(url, &remote))
        return false;
    bool ok = GetHeld(remote, local, text);
    ReleaseConnection();
    return ok;
}

// Chooses by which ends are FTP. Local to local copies directly, and is the only case that passes
// failIfExists. FTP to local downloads, and anything to FTP uploads through uploader, which
// defaults to this. An FTP source is staged in a local file, which is removed afterwards.
bool CFTPFile::CopyFile(const std::string& source, const std::string& destination, CFTPFile* uploader, bool text,
                        bool failIfExists)
{
    std::string src = source;
    std::string dst = destination;
    IsURL(src);
    IsURL(dst);
    bool srcFtp = IsFTP(src);
    bool dstFtp = IsFTP(dst);
    if (!uploader)
        uploader = this;
    if (!srcFtp && !dstFtp)
    {
        std::string ignoredId, ignoredPassword;
        if (!ParsePath(src, ignoredId, ignoredPassword, &m_strError) ||
            !ParsePath(dst, ignoredId, ignoredPassword, &m_strError))
            return false;
        if (fsys::CopyFile(src, dst, failIfExists))
            return true;
        m_strError = StrFormat("Error copying file %s to %s Error: %d.", MaskName(source).c_str(),
                               MaskName(destination).c_str(), errno);
        return false;
    }
    if (!dstFtp)
        return DownloadFile(src, dst, text);

    // An FTP source comes down into a staging copy first; a failed download
    // ends the copy (nothing stale is ever uploaded).
    std::string local = src;
    if (srcFtp)
    {
        local = TakeStagingFile();
        if (local.empty())
        {
            m_strError = "Cannot make a staging copy in the private staging folder.";
            return false;
        }
        if (!DownloadFile(src, local, text))
        {
            fsys::RemoveFile(local);
            return false;
        }
    }
    else
    {
        std::string ignoredId, ignoredPassword;
        if (!ParsePath(local, ignoredId, ignoredPassword, &m_strError))
            return false;
    }
    // Uploading replaces the remote file; it is not removed first, so a failed
    // upload never leaves the destination without its old content.
    std::string remote;
    bool ok = uploader->AcquireConnection(dst, &remote) && uploader->PutHeld(local, remote, text);
    uploader->ReleaseConnection();
    if (!ok && uploader != this)
        m_strError = uploader->GetErrorText();
    if (srcFtp)
        fsys::RemoveFile(local);
    return ok;
}

void CFTPFile::SplitPath(const std::string& path, std::string* folder, std::string* name)
{
    // The folder keeps its trailing separator, and either slash counts: "a/b\c.txt" gives "a/b\"
    // and "c.txt". With no separator, the folder is "" and the name is the whole path.
    size_t sep = path.find_last_of("\\/");
    if (folder)
        *folder = sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
    if (name)
        *name = sep == std::string::npos ? path : path.substr(sep + 1);
}
