// The folder search of CFTPFile2 over the process-wide table of search levels.
#include "files/ftp_file2.h"

#include "files/ftp_list_slots.h"
#include "files/ftp_session_pool.h"
#include "platform/fs/file_find.h"
#include "platform/sys/str_format.h"

#include <cerrno>
#include <memory>
#include <mutex>

namespace
{
struct FIND_LEVEL
{
    bool bInUse = false;
    bool bMore = false;
    bool bIsFTP = false;
    std::unique_ptr<fsys::FileFind> finder;
    int nListSlot = -1;
    // Wildcard pattern the listed names must match ("" for all).
    std::string strPattern;
    // The one name a look-up by exact name accepts ("" for any).
    std::string strExactName;
};

std::mutex g_levelMutex;
FIND_LEVEL g_levels[CFTPFile2::kSearchLevels];

bool HasWildcard(const std::string& s)
{
    return s.find_first_of("*?") != std::string::npos;
}

// Frees a level's resources and marks it free; the caller holds the lock.
void FreeLevel(FIND_LEVEL& record)
{
    record.bMore = false;
    if (record.finder)
        record.finder->Close();
    record.finder.reset();
    if (record.nListSlot >= 0)
        FreeListSlot(record.nListSlot);
    record.nListSlot = -1;
    record.strPattern.clear();
    record.strExactName.clear();
    record.bIsFTP = false;
    record.bInUse = false;
}
} // namespace

int CFTPFile2::SearchLevelsInUse()
{
    std::lock_guard<std::mutex> lock(g_levelMutex);
    int n = 0;
    for (const FIND_LEVEL& l : g_levels)
        n += l.bInUse ? 1 : 0;
    return n;
}

int CFTPFile2::FindFirst(const std::string& path, std::string* foundName, int* result)
{
    if (foundName)
        foundName->clear();
    m_eLastFind = Presence::kUnknown;
    m_strFtpCause.clear();
    int level = -1;
    {
        std::lock_guard<std::mutex> lock(g_levelMutex);
        for (int i = 0; i < kSearchLevelsUsable && level < 0; ++i)
            if (!g_levels[i].bInUse)
                level = i;
        if (level < 0)
        {
            m_strError = "Too many levels of FindFirst.";
            return -1;
        }
        g_levels[level] = FIND_LEVEL();
        g_levels[level].bInUse = true;
    }
    auto fail = [&] {
        std::lock_guard<std::mutex> lock(g_levelMutex);
        FreeLevel(g_levels[level]);
        return -1;
    };

    std::string name = path;
    if (name.find('|') != std::string::npos && !SetCredentials(name, &m_strError))
        return fail();
    IsURL(name);
    bool ftp = IsFTP(name);
    if (result && !name.empty() && (name.back() == '/' || name.back() == '\\'))
        name += "*.*";

    bool more = false;
    bool localResult = false;
    std::unique_ptr<fsys::FileFind> finder;
    int slot = -1;
    std::string pattern;
    std::string exactName;
    if (!ftp)
    {
        finder = std::make_unique<fsys::FileFind>();
        errno = 0;
        more = localResult = finder->FindFile(name);
        if (!more && errno == ENOENT)
            m_eLastFind = Presence::kMissing;
    }
    else
    {
        FtpUrl url;
        if (!ParseFtpUrlParts(name, &url))
        {
            m_strError = StrFormat("Invalid URL %s.", MaskName(name).c_str());
            return fail();
        }
        // The parent folder is listed and names are matched here, exactly or
        // by wildcard: servers read a LIST argument in their own ways (split
        // at blanks, taken as a pattern, braces expanded), so it never names
        // the file itself.
        std::string listPath = url.strObject;
        size_t slash = listPath.rfind('/');
        std::string last = slash == std::string::npos ? listPath : listPath.substr(slash + 1);
        if (!last.empty())
        {
            (HasWildcard(last) ? pattern : exactName) = last;
            listPath = slash == 0 || slash == std::string::npos ? "/" : listPath.substr(0, slash);
        }
        FtpSession session = OpenSession(url.strServer, url.nPort, m_strUserId, m_strPassword);
        if (!session)
        {
            m_strError = StrFormat("Can't logon to FTP server %s.", url.strServer.c_str());
            return fail();
        }
        slot = session->ListDirectory(listPath);
        if (slot >= 0 && (session->ListingSucceeded() || session->ListingRefused()))
            m_eLastFind = Presence::kMissing; // unless an entry turns up below
        // A refused folder (no such folder, no permission) or a failed listing:
        // the server's reply says which.
        if (slot >= 0 && !session->ListingSucceeded())
            NoteFtpCause(session->GetReplyText());
        more = slot >= 0;
        if (slot < 0)
            m_strError = "Too many listings at once.";
    }
    {
        std::lock_guard<std::mutex> lock(g_levelMutex);
        FIND_LEVEL& record = g_levels[level];
        record.bIsFTP = ftp;
        record.finder = std::move(finder);
        record.nListSlot = slot;
        record.strPattern = pattern;
        record.strExactName = exactName;
        record.bMore = more;
    }
    std::string found = FindNext(level);
    if (foundName)
        *foundName = found;
    if (result)
        *result = localResult ? 1 : 0;
    // A search that found nothing gives its level back at once, FTP or local,
    // so misses never use up the levels.
    if (found.empty())
    {
        FindClose(level);
        return -1;
    }
    m_eLastFind = Presence::kFound;
    return level;
}

std::string CFTPFile2::FindNext(int level)
{
    std::lock_guard<std::mutex> lock(g_levelMutex);
    if (level < 0 || level >= kSearchLevels || !g_levels[level].bInUse)
        return std::string();
    FIND_LEVEL& record = g_levels[level];
    std::string name;
    bool taken = false;
    while (record.bMore && !taken)
    {
        if (!record.bIsFTP)
        {
            record.bMore = record.finder->FindNextFile();
            if (!record.finder->IsDirectory())
            {
                name = BareFileName(record.finder->GetFileName());
                taken = true;
            }
        }
        else
        {
            record.bMore = NextListEntry(record.nListSlot);
            if (!record.bMore)
                break;
            FTP_LIST_ENTRY entry = GetListEntry(record.nListSlot);
            if (entry.nTryCwd)
                continue;
            name = BareFileName(entry.strName);
            // A line that parses to an empty name (one ending "2020 \r") is
            // skipped: an empty result would end the search early.
            if (name.empty())
                continue;
            if (!record.strPattern.empty() && !fsys::MatchesWildcard(name, record.strPattern))
                continue;
            if (!record.strExactName.empty() && name != record.strExactName)
                continue;
            taken = true;
        }
    }
    return taken ? name : std::string();
}

int64_t CFTPFile2::GetFoundLength(int level)
{
    std::lock_guard<std::mutex> lock(g_levelMutex);
    if (level < 0 || level >= kSearchLevels || !g_levels[level].bInUse)
        return 0;
    FIND_LEVEL& record = g_levels[level];
    if (!record.bIsFTP)
        return record.finder ? record.finder->GetLength() : 0;
    return GetListEntry(record.nListSlot).nSize;
}

int64_t CFTPFile2::GetFoundTime(int level)
{
    std::lock_guard<std::mutex> lock(g_levelMutex);
    if (level < 0 || level >= kSearchLevels || !g_levels[level].bInUse)
        return 0;
    FIND_LEVEL& record = g_levels[level];
    if (!record.bIsFTP)
        return record.finder ? record.finder->GetLastWriteTime() : 0;
    return GetListEntry(record.nListSlot).nMtime;
}

void CFTPFile2::FindClose(int level)
{
    if (level < 0 || level >= kSearchLevels)
        return;
    std::lock_guard<std::mutex> lock(g_levelMutex);
    if (!g_levels[level].bInUse)
        return;
    FreeLevel(g_levels[level]);
}
