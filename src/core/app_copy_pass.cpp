// The copy pass: per lane, chooses the next entry to copy into the local
// cache (or a finished recording to copy out), starts its worker and walks the
// entry from the requested file to the backup folder to an earlier cached copy.
#include <strings.h>

#include <string_view>

#include "core/cardovelline_app.h"
#include "queue/queue_entry.h"
#include "core/request_filename.h"
#include "files/ftp_file2.h"
#include "files/ftp_name.h"
#include "core/status_date_time.h"
#include "platform/sys/clock.h"
#include "platform/sys/str_format.h"

std::string CCardovellineApp::BackupFolderFor(const std::string& strPath) const
{
    // The path from its first separator at or after position 2 on (behind a
    // drive "X:" or a UNC "\\server"), under the backup folder. The request's
    // credentials are for its own server: the backup folder's serve its server.
    const std::string strBare = WithoutCredentials(strPath);
    const size_t pos = strBare.size() > 2 ? strBare.find_first_of("\\/", 2) : std::string::npos;
    return m_strBackupFilePath + (pos == std::string::npos ? strBare : strBare.substr(pos));
}

void CCardovellineApp::SetCopyStatus(CQueue* pEntry, int32_t nStatus, int nStep)
{
    const eQueueStatus eStatus = static_cast<eQueueStatus>(nStatus);
    pEntry->m_eQueueStatus = eStatus;
    if (nStep == 0)
        WriteTechLog(StrFormat("CCardovellineApp::ProcessCopyQueue: pQueueEntry->m_eQueueStatus = %s",
                               QueueStatusName(eStatus)));
    else
        WriteTechLog(StrFormat("CCardovellineApp::ProcessCopyQueue %d: pQueueEntry->m_eQueueStatus = %s", nStep,
                               QueueStatusName(eStatus)));
}

namespace
{
// A failed copy out's R0 text with where the recording stays added.
std::string WithRecordingStays(const std::string& strText, const std::string& strCacheFile)
{
    const bool bEnded = !strText.empty() && strText.back() == '.';
    return StrFormat("%s%s The recording stays in the local cache as %s.", strText.c_str(), bEnded ? "" : ".",
                     strCacheFile.c_str());
}
} // namespace

std::string CCardovellineApp::CopyFailureText(const CQueue* pEntry, const std::string& strText) const
{
    if (pEntry->m_eQueueLevelDesired != QL_RECORD_STOP)
        return strText;
    return WithRecordingStays(strText, m_strLocalFileCachePath + pEntry->m_strFilename);
}

bool CCardovellineApp::StartCopyWorker(CQueue* pEntry, const std::string& strSource,
                                       const std::string& strDestination)
{
    // A worker's R0 ends the attempt; a copy out's says where the recording
    // stays (decided here, on the main thread, for the whole run).
    const bool bCopyOut = pEntry->m_eQueueLevelDesired == QL_RECORD_STOP;
    const std::string strCacheFile = m_strLocalFileCachePath + pEntry->m_strFilename;
    auto fnReport = [this, pEntry, bCopyOut, strCacheFile](const char* pszCode, const std::string& strText)
    {
        if (std::string_view(pszCode) == "R0")
            SendCopyFailure(pEntry, bCopyOut ? WithRecordingStays(strText, strCacheFile) : strText);
        else
            SendStatusLine(pEntry, pszCode, strText, true);
    };
    auto fnNote = [this](const std::string& strNote) { WriteTechLog(strNote); };
    pEntry->m_CopyJob.m_ConfineToFolders = ClientFolders();
    if (pEntry->m_CopyJob.Start(pEntry, strSource, strDestination, fnReport, fnNote))
        return true;
    SendCopyFailure(pEntry,
                    CopyFailureText(pEntry, StrFormat("Error. Can't start copying srce filename %s", strSource.c_str())));
    return false;
}

void CCardovellineApp::ChooseCopyEntry(CQueue** ppSlot, bool bBackground)
{
    for (CQueue* pEntry : m_QueueArray)
    {
        const bool bCopyIn = pEntry->m_eQueueLevelDesired >= QL_COPY && pEntry->m_eQueueLevelDesired <= QL_PLAY &&
                             pEntry->m_eQueueStatus == QST_IN_QUEUE;
        const bool bCopyOut =
            pEntry->m_eQueueLevelDesired == QL_RECORD_STOP && pEntry->m_eQueueStatus == QST_RECORD_STOPPED;
        if (!(bCopyIn || bCopyOut) || pEntry->m_bBackground != bBackground)
            continue;
        // A worker that outlived a stop still owns this job.
        if (pEntry->m_CopyJob.IsBusy())
            continue;
        if (SameFilename(pEntry, m_pBufferQueueEntry))
        {
            SetCopyStatus(pEntry, QST_COPIED, 0);
            continue;
        }
        if (SameFilename(pEntry, m_pPlayQueueEntry))
        {
            SetCopyStatus(pEntry, QST_COPIED, 2);
            continue;
        }
        if (pEntry->m_NotBefore > m_TickTime)
            continue;
        if (*ppSlot && pEntry->m_nSequence > (*ppSlot)->m_nSequence)
            continue;
        if (!m_bUseLocalCache || IsDrivePath(pEntry->m_strPath))
        {
            pEntry->m_strCopyFolder = pEntry->m_strPath;
            if (bCopyOut)
                SetCopyStatus(pEntry, QST_RECORDED_COPIED, 4);
            else
                SetCopyStatus(pEntry, QST_COPIED, 3);
            continue;
        }
        *ppSlot = pEntry;
    }
    // A stop from an earlier run of this job must not end the new choice; a
    // stop from now on does.
    if (*ppSlot)
        (*ppSlot)->m_CopyJob.m_bAbort = false;
}

void CCardovellineApp::AdvanceCopyEntry(CQueue* pEntry)
{
    CCopyJob& job = pEntry->m_CopyJob;
    if (job.IsBusy())
        return;
    const std::string strCacheFile = m_strLocalFileCachePath + pEntry->m_strFilename;
    // A failed copy out's one final R0, unless its worker's or a stop's
    // (which say where the recording stays too) answered the attempt first.
    const auto sayRecordingStaysInCache = [&]
    {
        SendCopyFailure(pEntry,
                        StrFormat("Error. Can't copy the recording out to %s. It stays in the local cache as %s.",
                                  (pEntry->m_strPath + pEntry->m_strFilename).c_str(), strCacheFile.c_str()));
    };

    // A stop asked for while no worker ran: nothing new is started. A copy
    // out's attempt is answered here (a stop answers a copy in's itself).
    if (job.m_bAbort.load())
    {
        switch (pEntry->m_eQueueStatus)
        {
        case QST_IN_QUEUE: SetCopyStatus(pEntry, QST_ERROR, 13); return;
        case QST_COPY_BACKUP: SetCopyStatus(pEntry, QST_ERROR, 18); return;
        case QST_COPY_USE_CACHED: SetCopyStatus(pEntry, QST_ERROR, 20); return;
        case QST_RECORD_STOPPED:
            sayRecordingStaysInCache();
            SetCopyStatus(pEntry, QST_ERROR, 8);
            return;
        default: break;
        }
    }

    switch (pEntry->m_eQueueStatus)
    {
    case QST_IN_QUEUE:
        pEntry->m_OperationStart = sys::Clock().Now();
        pEntry->m_strCopyFolder = pEntry->m_strPath;
        if (IsDrivePath(pEntry->m_strPath))
            SetCopyStatus(pEntry, QST_COPIED, 10);
        else if (!IsClientFileAllowed(pEntry->m_strCopyFolder + pEntry->m_strFilename))
            SetCopyStatus(pEntry, QST_COPY_BACKUP, 12);
        else if (StartCopyWorker(pEntry, pEntry->m_strCopyFolder + pEntry->m_strFilename, strCacheFile))
            SetCopyStatus(pEntry, QST_COPYING_ORIG, 11);
        else
            SetCopyStatus(pEntry, QST_ERROR, 13);
        break;
    case QST_COPYING_ORIG:
        if (job.m_nResult == COPY_SOURCE_MISSING)
            SetCopyStatus(pEntry, QST_COPY_BACKUP, 12);
        else if (job.m_nResult == COPY_DONE)
            SetCopyStatus(pEntry, QST_COPIED, 14);
        else
            SetCopyStatus(pEntry, QST_ERROR, 13);
        break;
    case QST_COPY_BACKUP:
        if (!m_bBackupPathEnable)
            SetCopyStatus(pEntry, QST_COPY_USE_CACHED, 15);
        else
        {
            pEntry->m_strCopyFolder = BackupFolderFor(pEntry->m_strPath);
            if (!IsClientFileAllowed(pEntry->m_strCopyFolder + pEntry->m_strFilename))
                SetCopyStatus(pEntry, QST_COPY_USE_CACHED, 17);
            else if (StartCopyWorker(pEntry, pEntry->m_strCopyFolder + pEntry->m_strFilename, strCacheFile))
                SetCopyStatus(pEntry, QST_COPYING_BACKUP, 16);
            else
                SetCopyStatus(pEntry, QST_ERROR, 18);
        }
        break;
    case QST_COPYING_BACKUP:
        if (job.m_nResult == COPY_SOURCE_MISSING)
            SetCopyStatus(pEntry, QST_COPY_USE_CACHED, 17);
        else if (job.m_nResult == COPY_DONE)
            SetCopyStatus(pEntry, QST_COPIED, 19);
        else
            SetCopyStatus(pEntry, QST_ERROR, 18);
        break;
    case QST_COPY_USE_CACHED:
    {
        pEntry->m_strCopyFolder = m_strLocalFileCachePath;
        std::string strFound;
        CFTPFile2 probe;
        pEntry->m_nProbeFindIndex = probe.FindFirst(strCacheFile, &strFound, nullptr);
        const bool bFound = pEntry->m_nProbeFindIndex >= 0 && !strFound.empty();
        probe.FindClose(pEntry->m_nProbeFindIndex);
        if (bFound)
            SetCopyStatus(pEntry, QST_COPIED, 21);
        else
        {
            const sys::LocalTime start = sys::ToLocalTime(pEntry->m_OperationStart);
            SendCopyFailure(pEntry,
                            StrFormat("%02d:%02d:%02d Source, Backup, and local cache file %s missing. Aborting.",
                                      start.nHour, start.nMinute, start.nSecond, strCacheFile.c_str()));
            SetCopyStatus(pEntry, QST_ERROR, 20);
        }
        break;
    }
    case QST_RECORD_STOPPED:
        pEntry->m_OperationStart = sys::Clock().Now();
        if (pEntry->m_strPath.empty() ||
            strncasecmp(pEntry->m_strPath.c_str(), m_strLocalFileCachePath.c_str(),
                        m_strLocalFileCachePath.size()) == 0)
        {
            SendStatusLine(pEntry, "R2", "Successfully completed recording.", true);
            SetCopyStatus(pEntry, QST_RECORDED_DONE, 6);
        }
        else if (!IsClientFileAllowed(pEntry->m_strPath + pEntry->m_strFilename))
        {
            sayRecordingStaysInCache();
            SetCopyStatus(pEntry, QST_ERROR, 8);
        }
        else if (StartCopyWorker(pEntry, strCacheFile, pEntry->m_strPath + pEntry->m_strFilename))
            SetCopyStatus(pEntry, QST_RECORDED_COPYING, 7);
        else
            SetCopyStatus(pEntry, QST_ERROR, 8);
        break;
    case QST_RECORDED_COPYING:
        // The cache copy is the recording's only copy until the copy-out succeeded.
        if (job.m_nResult == COPY_DONE)
            SetCopyStatus(pEntry, QST_RECORDED_COPIED, 8);
        else
        {
            sayRecordingStaysInCache();
            SetCopyStatus(pEntry, QST_ERROR, 8);
        }
        break;
    case QST_RECORDED_COPIED:
        CFTPFile2().Remove(strCacheFile);
        SendStatusLine(pEntry, "R2", "Successfully completed recording.", true);
        SetCopyStatus(pEntry, QST_RECORDED_DONE, 9);
        break;
    default:
        break;
    }
}

void CCardovellineApp::ProcessCopyQueue(CQueue** ppSlot, bool bBackground)
{
    if (!*ppSlot)
    {
        ChooseCopyEntry(ppSlot, bBackground);
        return;
    }
    CQueue* pEntry = *ppSlot;
    AdvanceCopyEntry(pEntry);

    // The lane is released only once its worker has ended.
    const int32_t nStatus = pEntry->m_eQueueStatus;
    if ((nStatus == QST_COPIED || nStatus == QST_RECORDED_DONE || nStatus == QST_ERROR) &&
        !pEntry->m_CopyJob.IsBusy())
    {
        if (nStatus != QST_ERROR)
        {
            (bBackground ? m_strLastBackgroundCopiedFile : m_strLastCopiedFile) = pEntry->m_strFilename;
            (bBackground ? m_strLastBackgroundCopiedTime : m_strLastCopiedTime) = StatusDateTimeText(m_TickTime);
        }
        *ppSlot = nullptr;
    }
}
