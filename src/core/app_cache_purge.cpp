// The local cache purge: deletes cached clips not used for longer than
// [Cache] MaxCacheAgeInHours (ages count from the last access).
#include "core/cardovelline_app.h"
#include "queue/copy_job.h"
#include "queue/queue_entry.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/folder_listing.h"
#include "platform/fs/locked_file.h"
#include "platform/sys/clock.h"

bool CCardovellineApp::IsNameHeldBySlot(const std::string& strFilename) const
{
    for (const CQueue* pEntry : SlotEntries())
        if (pEntry && pEntry->HasFilename(strFilename))
            return true;
    return false;
}

bool CCardovellineApp::IsNameWrittenByWorker(const std::string& strFilename) const
{
    for (const CQueue* pEntry : m_QueueArray)
    {
        const CCopyJob& job = pEntry->m_CopyJob;
        if (!job.IsBusy())
            continue;
        const std::string& temp = job.m_strTempName;
        const size_t pos = temp.find_last_of("/\\");
        if (temp.compare(pos == std::string::npos ? 0 : pos + 1, std::string::npos, strFilename) == 0)
            return true;
    }
    return false;
}

void CCardovellineApp::RemoveStaleCopyTemporaries()
{
    std::vector<fsys::FolderEntry> entries;
    if (!fsys::ListFolder(m_strLocalFileCachePath, entries))
        return;
    // A temporary goes only when no live process writes it (its writer
    // holds a lock on it): another server may share this cache.
    for (const fsys::FolderEntry& entry : entries)
        if (!entry.bIsFolder && IsCopyTempName(entry.strName) && !IsNameWrittenByWorker(entry.strName))
            fsys::RemoveUnlockedFile(m_strLocalFileCachePath + entry.strName);
}

void CCardovellineApp::PurgeLocalFileCache()
{
    const int64_t nHours = m_nMaxCacheAgeInHours;
    const std::time_t cutoff = sys::Clock().Now() - (nHours / 24) * 86400 - (nHours % 24) * 3600;
    std::vector<fsys::FolderEntry> entries;
    if (!fsys::ListFolder(m_strLocalFileCachePath, entries))
        return;
    for (const fsys::FolderEntry& entry : entries)
    {
        // Folders are left alone; so are files an entry slot is working on
        // (an open file can be unlinked on this system) and the temporary a
        // running copy writes. A temporary no live process writes (none
        // holds its lock) is what a killed copy left: it goes whatever its age.
        if (entry.bIsFolder || IsNameHeldBySlot(entry.strName) || IsNameWrittenByWorker(entry.strName))
            continue;
        if (IsCopyTempName(entry.strName))
            fsys::RemoveUnlockedFile(m_strLocalFileCachePath + entry.strName);
        else if (entry.tLastAccess < cutoff)
            fsys::RemoveFile(m_strLocalFileCachePath + entry.strName);
    }
}

bool CCardovellineApp::PurgeCacheCommand(int32_t nChannel, int32_t nSequence, int64_t n64RequestId)
{
    PurgeLocalFileCache();
    SendRequestLine({nChannel, nSequence, n64RequestId}, "R2", "Success. Cache has been purged.");
    return true;
}
