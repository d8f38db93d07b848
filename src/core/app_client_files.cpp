// Which files a client may name: the folders the station mapped, the backup
// folder and the cache, and regular files only. A name outside them is
// treated as a missing file (the reply lines stay those of a missing file);
// the technical log says why. The copy worker opens what it copies inside
// the same folders and reads the very descriptor it checked.
#include "core/cardovelline_app.h"

#include "common/password_mask.h"
#include "files/ftp_name.h"
#include "platform/fs/confined_open.h"
#include "platform/fs/file.h"
#include "platform/fs/path_map.h"
#include "platform/sys/str_format.h"

std::vector<std::string> CCardovellineApp::ClientFolders() const
{
    std::vector<std::string> folders = fsys::MappedFolders();
    folders.push_back(m_strLocalFileCachePath);
    if (!m_strBackupFilePath.empty())
        folders.push_back(m_strBackupFilePath);
    return folders;
}

bool CCardovellineApp::IsClientFileAllowed(const std::string& name)
{
    // A file on an FTP server is the server's business; an unmapped drive or
    // share leads nowhere (it is missing as it is).
    if (IsFTP(name))
        return true;
    // Decided on the file the name opens, resolved beneath the folder it is
    // written under (a link and a ".." behind it included).
    fsys::HeldDescriptor held;
    int error = 0;
    if (fsys::OpenInsideFolders(name, ClientFolders(), fsys::ConfinedKind::ReadFile, &held, &error))
        return true;
    const char* why = nullptr;
    if (error == fsys::kOutsideFolders)
        why = "lies outside the mapped folders, the backup folder and the cache";
    else if (error == fsys::kNotRegularFile || error == EISDIR)
        why = "is no regular file";
    if (!why)
        return true;
    WriteTechLog(MaskPasswords(StrFormat("Refused file name %s: it %s", name.c_str(), why)));
    return false;
}

std::string CCardovellineApp::NameInHeldFolder(const std::string& name, fsys::HeldDescriptor* folder)
{
    if (IsFTP(name))
        return name;
    const size_t pos = name.find_last_of("/\\");
    int error = 0;
    if (!folder->IsOpen() &&
        !fsys::OpenInsideFolders(pos == std::string::npos ? std::string(".") : name.substr(0, pos + 1),
                                 ClientFolders(), fsys::ConfinedKind::Folder, folder, &error))
        return std::string();
    return folder->Path() + "/" + (pos == std::string::npos ? name : name.substr(pos + 1));
}
