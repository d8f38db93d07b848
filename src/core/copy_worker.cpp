// The copy worker thread: finds the source (with retries), skips the copy when
// the destination is already the same file, otherwise copies in paced chunks
// into a temporary name beside the destination and renames it into place only
// when every byte was read, written and closed. A failed, aborted or
// interrupted copy never leaves a file under the destination's name.
#include "queue/copy_job.h"

#include <chrono>
#include <cinttypes>
#include <cstring>
#include <algorithm>
#include <memory>
#include <system_error>
#include <thread>

#include "common/time_helpers.h"
#include "files/ftp_file2.h"
#include "files/ftp_name.h"
#include "platform/fs/confined_open.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/file_time_update.h"
#include "platform/fs/locked_file.h"
#include "platform/sys/clock.h"
#include "platform/sys/process_info.h"
#include "platform/sys/str_format.h"

namespace
{
constexpr int64_t kChunkBytes = 262140;

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }


// Looks for one file; on success gives its length and modification time.
bool FindFile(CFTPFile2& file, const std::string& path, int32_t& nLevel, int64_t& n64Length, time_t& t)
{
    std::string found;
    nLevel = file.FindFirst(path, &found, nullptr);
    if (nLevel < 0)
        return false;
    const bool bFound = !found.empty();
    if (bFound)
    {
        n64Length = file.GetFoundLength(nLevel);
        t = static_cast<time_t>(file.GetFoundTime(nLevel));
    }
    file.FindClose(nLevel);
    return bFound;
}

// Removes a name, and the local staging copy an FTP upload that failed left behind.
void RemoveWithStaging(CFTPFile2& file, const std::string& name)
{
    file.Remove(name);
    if (!file.GetTempName().empty())
        fsys::RemoveFile(file.GetTempName());
}

// The folder part of a name ("." for a bare name).
std::string FolderOf(const std::string& name)
{
    const size_t pos = name.find_last_of("/\\");
    return pos == std::string::npos ? std::string(".") : name.substr(0, pos + 1);
}

// The name without its folder.
std::string BaseNameOf(const std::string& name)
{
    const size_t pos = name.find_last_of("/\\");
    return pos == std::string::npos ? name : name.substr(pos + 1);
}

// Opens a local file inside the job's folders and holds it; on success gives
// its length and modification time, taken from the file opened.
bool OpenHeld(const CCopyJob* pJob, const std::string& name, fsys::HeldDescriptor& held, int64_t& n64Length,
              time_t& t)
{
    int error = 0;
    fsys::FileStatus status;
    if (!fsys::OpenInsideFolders(name, pJob->m_ConfineToFolders, fsys::ConfinedKind::ReadFile, &held, &error) ||
        !fsys::GetFileStatus(held.Path(), &status))
    {
        held.Reset();
        return false;
    }
    n64Length = status.nSize;
    t = static_cast<time_t>(status.nMtime);
    return true;
}

void Report(CCopyJob* pJob, const char* pszCode, const std::string& text)
{
    if (pJob->m_fnReport)
        pJob->m_fnReport(pszCode, text);
}

// Notes in the technical log why an FTP step of the file failed, when it did.
void NoteFtpCause(CCopyJob* pJob, const CFTPFile2& file, const std::string& name)
{
    if (pJob->m_fnNote && !file.GetFtpCause().empty())
        pJob->m_fnNote(StrFormat("Copy worker: FTP failure for %s: %s", MaskName(name).c_str(),
                                 file.GetFtpCause().c_str()));
}
} // namespace

std::string CopyTempNameFor(const std::string& strDestination)
{
    return CopyTempNameFor(strDestination, sys::CurrentProcessId());
}

std::string CopyTempNameFor(const std::string& strDestination, int nProcessId)
{
    const size_t pos = strDestination.find_last_of("/\\");
    const size_t cut = pos == std::string::npos ? 0 : pos + 1;
    // A short name whatever the destination's length (a 255-byte clip name
    // still fits): a hash of the whole destination name and the writer's
    // process id (FNV-1a).
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : strDestination + "|" + std::to_string(nProcessId))
        hash = (hash ^ c) * 0x100000001b3ull;
    return strDestination.substr(0, cut) + StrFormat("%s%016" PRIx64 "%s", kCopyTempPrefix, hash, kCopyTempSuffix);
}

bool IsCopyTempName(const std::string& strName)
{
    const size_t prefix = std::strlen(kCopyTempPrefix);
    const size_t suffix = std::strlen(kCopyTempSuffix);
    return strName.size() == prefix + 16 + suffix && strName.compare(0, prefix, kCopyTempPrefix) == 0 &&
           strName.compare(prefix + 16, suffix, kCopyTempSuffix) == 0;
}

bool CCopyJob::Start(CQueue* pOwner, const std::string& strSource, const std::string& strDestination,
                     ReportFn fnReport, NoteFn fnNote)
{
    if (m_bBusy.load())
        return false;
    // The previous worker dropped its busy flag as its last act, so this join is immediate.
    JoinFinishedThread();
    m_bBusy = true;
    m_bAbort = false;
    m_pQueueEntry = pOwner;
    m_strSource = strSource;
    m_strDestination = strDestination;
    m_strTempName = CopyTempNameFor(strDestination);
    m_fnReport = std::move(fnReport);
    m_fnNote = std::move(fnNote);
    try
    {
        m_Thread = std::thread([this] { CopyThreadProc(this); });
    }
    catch (const std::system_error&)
    {
        m_nResult = COPY_IO_ERROR;
        m_bBusy = false;
        return false;
    }
    return true;
}

namespace
{
// One copy with its two file objects; returns the outcome.
int32_t CopyWithFiles(CCopyJob* pJob, CFTPFile2& source, CFTPFile2& destination)
{
    // 1. The source, looked for up to m_nRetries times. A local source in
    // confined folders is opened beneath them and held from here on, so the
    // file measured is the file read.
    const bool bConfined = !pJob->m_ConfineToFolders.empty();
    const bool bHeldSource = bConfined && !IsFTP(pJob->m_strSource);
    fsys::HeldDescriptor heldSource;
    bool bFound = false;
    int64_t n64SourceLength = 0;
    time_t sourceTime = 0;
    for (int i = 0; i < pJob->m_nRetries; ++i)
    {
        if (bHeldSource ? OpenHeld(pJob, pJob->m_strSource, heldSource, n64SourceLength, sourceTime)
                        : FindFile(source, pJob->m_strSource, pJob->m_nSourceFindIndex, n64SourceLength, sourceTime))
        {
            bFound = true;
            break;
        }
        SleepMs(pJob->m_nRetryDelayMS);
    }
    if (!bFound)
    {
        NoteFtpCause(pJob, source, pJob->m_strSource);
        return pJob->m_bAbort.load() ? COPY_ABORTED : COPY_SOURCE_MISSING;
    }
    pJob->m_n64SourceLength = n64SourceLength;
    pJob->m_SourceTime = sourceTime;

    // A local destination's folder is held the same way: the temporary is
    // made, and renamed into place, inside that very folder.
    const bool bLocalDestination = !IsFTP(pJob->m_strTempName);
    fsys::HeldDescriptor heldFolder;
    std::string strDestination = pJob->m_strDestination;
    std::string strTemp = pJob->m_strTempName;
    if (bConfined && bLocalDestination)
    {
        int error = 0;
        if (!fsys::OpenInsideFolders(FolderOf(pJob->m_strDestination), pJob->m_ConfineToFolders,
                                     fsys::ConfinedKind::Folder, &heldFolder, &error))
        {
            Report(pJob, "R0", StrFormat("Error. Can't open dest filename %s", pJob->m_strDestination.c_str()));
            return COPY_IO_ERROR;
        }
        strDestination = heldFolder.Path() + "/" + BaseNameOf(pJob->m_strDestination);
        strTemp = heldFolder.Path() + "/" + BaseNameOf(pJob->m_strTempName);
    }

    // 2. Already up to date: same length and time under the destination's
    // name (a confined one only as a file inside the folders, never a link
    // out of them).
    {
        int32_t nLevel = -1;
        int64_t n64DestLength = 0;
        time_t destTime = 0;
        fsys::HeldDescriptor heldDestination;
        if ((heldFolder.IsOpen() ? OpenHeld(pJob, pJob->m_strDestination, heldDestination, n64DestLength, destTime)
                                 : FindFile(destination, strDestination, nLevel, n64DestLength, destTime)) &&
            n64DestLength == n64SourceLength && destTime == sourceTime)
        {
            pJob->m_CopyStart = sys::Clock().Now();
            return COPY_DONE;
        }
    }

    pJob->m_CopyStart = sys::Clock().Now();
    int32_t nResult = COPY_RUNNING;

    // 3. Open both sides. The data goes to the temporary name, made new: a
    // left-over one no live writer holds is removed first, and anything
    // planted at the name in between (a link to a file elsewhere) makes the
    // open fail instead of being written through. A local temporary stays
    // locked while it is written, so another server sharing the folder
    // leaves it alone.
    fsys::HeldDescriptor heldTemp;
    if (bLocalDestination)
        fsys::RemoveUnlockedFile(strTemp);
    if (!source.Open(bHeldSource ? heldSource.Path() : pJob->m_strSource, fsys::modeRead | fsys::shareDenyWrite))
    {
        NoteFtpCause(pJob, source, pJob->m_strSource);
        if (!pJob->m_bAbort.load())
        {
            Report(pJob, "R1", StrFormat("Error. Can't open srce filename %s", pJob->m_strSource.c_str()));
            // The request ends here: its final reply gives the cause (the
            // FTP file class takes no empty file; a local one opens).
            const std::string cause = n64SourceLength == 0 ? "The file is empty." : source.GetErrorText();
            if (pJob->m_fnNote && n64SourceLength == 0)
                pJob->m_fnNote(StrFormat("Copy worker: %s is empty; it is not copied.",
                                         MaskName(pJob->m_strSource).c_str()));
            Report(pJob, "R0",
                   StrFormat("Error. Can't copy srce filename %s. %s", pJob->m_strSource.c_str(),
                             cause.empty() ? "It can't be opened." : cause.c_str()));
        }
        nResult = COPY_IO_ERROR;
    }
    else if (bLocalDestination
                 ? !(fsys::CreateLockedFile(strTemp, &heldTemp) &&
                     destination.Open(heldTemp.Path(), fsys::modeCreate | fsys::modeWrite | fsys::shareExclusive))
                 : !destination.Open(strTemp, fsys::modeCreate | fsys::modeCreateNew | fsys::modeWrite |
                                                  fsys::shareExclusive))
    {
        Report(pJob, "R0", StrFormat("Error. Can't open dest filename %s", pJob->m_strDestination.c_str()));
        nResult = COPY_IO_ERROR;
        source.Close();
    }
    else
    {
        // 4. Copy in chunks, pacing once 40 ms have passed.
        std::unique_ptr<char[]> pChunk(new char[kChunkBytes]);
        pJob->m_n64BytesDone = 0;
        const int64_t n64PaceStart = GetTicks64();
        if (n64SourceLength == 0)
            nResult = COPY_DONE;
        while (nResult == COPY_RUNNING && !pJob->m_bAbort.load())
        {
            const int64_t n64Done = pJob->m_n64BytesDone.load();
            const int64_t n64Want = std::min<int64_t>(kChunkBytes, n64SourceLength - n64Done);
            const int64_t n64Read = source.Read(pChunk.get(), n64Want);
            if (n64Read != n64Want)
            {
                Report(pJob, "R0", StrFormat("Error. Can't read srce filename %s", pJob->m_strSource.c_str()));
                nResult = COPY_IO_ERROR;
                break;
            }
            if (!destination.Write(pChunk.get(), n64Read))
            {
                Report(pJob, "R0",
                       StrFormat("Error. Can't write dest filename %s", pJob->m_strDestination.c_str()));
                nResult = COPY_IO_ERROR;
                break;
            }
            pJob->m_n64BytesDone = n64Done + n64Read;
            if (n64Done + n64Read == n64SourceLength)
                nResult = COPY_DONE;
            if (GetTicks64() - n64PaceStart >= 50 - pJob->m_nChunkDelayMS)
                SleepMs(pJob->m_nChunkDelayMS);
        }

        // 5. Close both; a failed close of the destination (the last data
        // written out, or an upload) fails the copy. A local copy is on the
        // device before it takes its name, so a power cut never leaves a
        // cached clip with a hole.
        if (nResult == COPY_DONE && bLocalDestination && !destination.Sync())
        {
            Report(pJob, "R0", StrFormat("Error. Can't close dest filename %s", pJob->m_strDestination.c_str()));
            nResult = COPY_CLOSE_ERROR;
        }
        if (!source.Close() && nResult == COPY_DONE)
        {
            Report(pJob, "R0", StrFormat("Error. Can't close srce filename %s", pJob->m_strSource.c_str()));
            nResult = COPY_CLOSE_ERROR;
        }
        if (!destination.Close() && nResult == COPY_DONE)
        {
            Report(pJob, "R0", StrFormat("Error. Can't close dest filename %s", pJob->m_strDestination.c_str()));
            nResult = COPY_CLOSE_ERROR;
        }
    }

    // 6. Only a complete copy takes the destination's name.
    if (pJob->m_bAbort.load())
        nResult = COPY_ABORTED;
    if (nResult == COPY_DONE)
    {
        // File times are set on local destinations only.
        if (bLocalDestination && !fsys::SetLastWriteTime(heldTemp.Path(), sourceTime))
        {
            Report(pJob, "R0", StrFormat("Error. Can't update the file times for dest filename %s",
                                         pJob->m_strDestination.c_str()));
            nResult = COPY_CLOSE_ERROR;
        }
        else
        {
            // A local temporary replaces the destination in one step (another
            // server may have put the same clip there meanwhile).
            if (!bLocalDestination)
                destination.Remove(strDestination);
            if (bLocalDestination ? !fsys::RenameReplace(strTemp, strDestination)
                                  : destination.Rename(strTemp, strDestination) != 0)
            {
                Report(pJob, "R0",
                       StrFormat("Error. Can't write dest filename %s", pJob->m_strDestination.c_str()));
                nResult = COPY_IO_ERROR;
            }
            else if (bLocalDestination)
                fsys::SyncFolder(heldFolder.IsOpen() ? heldFolder.Path() : FolderOf(pJob->m_strDestination));
        }
    }
    if (nResult != COPY_DONE)
        RemoveWithStaging(destination, strTemp);
    return nResult;
}
} // namespace

int32_t CopyThreadProc(CCopyJob* pJob)
{
    pJob->m_bBusy = true;
    pJob->m_nResult = COPY_RUNNING;
    int32_t nResult;
    {
        // The file objects (each with its read buffer) live only while a copy
        // runs; the job's abort flag stops their FTP transfers too.
        CFTPFile2 source;
        CFTPFile2 destination;
        source.SetStopFlag(&pJob->m_bAbort);
        destination.SetStopFlag(&pJob->m_bAbort);
        nResult = CopyWithFiles(pJob, source, destination);
    }
    pJob->m_nResult = nResult;
    pJob->m_bBusy = false; // the last act: from here on the job belongs to the main thread
    return nResult;
}
