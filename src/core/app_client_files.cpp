// Which files a client may name: the folders the station mapped, the backup
// folder and the cache, and regular files only. A name outside them is
// treated as a missing file (the reply lines stay those of a missing file);
// the technical log says why.
#include "core/cardovelline_app.h"

#include "common/password_mask.h"
#include "files/ftp_name.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/path_map.h"
#include "platform/fs/path_resolve.h"
#include "platform/sys/str_format.h"

bool CCardovellineApp::IsClientFileAllowed(const std::string& name)
{
    // A file on an FTP server is the server's business; an unmapped drive or
    // share leads nowhere (it is missing as it is).
    if (IsFTP(name))
        return true;
    const std::string resolved = fsys::ResolvedPath(name);
    if (resolved.empty())
        return true;
    std::vector<std::string> folders = fsys::MappedFolders();
    folders.push_back(m_strLocalFileCachePath);
    if (!m_strBackupFilePath.empty())
        folders.push_back(m_strBackupFilePath);
    bool inside = false;
    for (const std::string& folder : folders)
        inside = inside || fsys::IsInsideFolder(resolved, folder);
    const char* why = nullptr;
    fsys::FileStatus status;
    if (!inside)
        why = "lies outside the mapped folders, the backup folder and the cache";
    else if (fsys::GetFileStatus(resolved, &status) && !status.bRegular)
        why = "is no regular file";
    if (!why)
        return true;
    WriteTechLog(MaskPasswords(StrFormat("Refused file name %s: it %s", name.c_str(), why)));
    return false;
}
