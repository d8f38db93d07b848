/*
 * Caches CAudioFileHeader objects per folder, keyed by full path, behind the single mutex m_lock.
 * A folder is loaded on first use, from its index file when saving to disk is enabled. GetHeader
 * then serves the cached header while it is young enough or still matches the file, and otherwise
 * rereads the clip. FlushDirtyFolders writes changed folders back one per call. Methods named
 * Locked expect m_lock already held by their public callers.
 */
#include "engines/media_info/audio_file_header_cache.h"

#include <strings.h>

#include "common/time_helpers.h"
#include "engines/media_info/tagged_fields.h"
#include "files/ftp_file.h"
#include "platform/fs/file_ops.h"
#include "platform/sys/clock.h"

namespace
{
bool EndsWithNoCase(const std::string& s, const char* suffix)
{
    const size_t n = std::char_traits<char>::length(suffix);
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, suffix) == 0;
}

int64_t Now()
{
    return static_cast<int64_t>(sys::Clock().Now());
}

// Whether a header that is no longer current still describes the file.
bool StillDescribesFile(const CAudioFileHeader& h, const std::string& path, int64_t maxAgeMs)
{
    fsys::FileStatus status;
    if (!fsys::GetFileStatus(path, &status))
        return false;
    // For MPEG and AVI with an age limit, a match on either the ingest date or the ingest size is
    // enough.
    if (maxAgeMs != 0 && (EndsWithNoCase(path, "mpg") || EndsWithNoCase(path, "avi")))
        return h.m_IngestDate == status.nMtime || h.m_nIngestSize == status.nSize;
    if (EndsWithNoCase(path, "wav") || EndsWithNoCase(path, "mp3"))
        return h.m_FileTime > sys::FromLocalTime({1975, 12, 31, 23, 59, 59}) && h.m_FileTime == status.nMtime;
    return false;
}
} // namespace

CAudioFileHeaderCache::CAudioFileHeaderCache(SaveSetting fnSaveToDisk) : m_fnSaveToDisk(std::move(fnSaveToDisk)) {}

std::string CAudioFileHeaderCache::FolderOf(const std::string& path)
{
    const size_t sep = path.find_last_of("\\/");
    // For example, "C:\a\b.wav" gives "C:\a". A path with no separator, or with its only one at
    // index 0, is returned whole.
    return sep == std::string::npos || sep == 0 ? path : path.substr(0, sep);
}

std::string CAudioFileHeaderCache::IndexPathOf(const std::string& folder)
{
    // Always joins with a backslash, whatever separator the folder path uses.
    return folder + "\\" + kIndexFileName;
}

bool CAudioFileHeaderCache::SaveToDisk()
{
    // Having no callback counts as not saving.
    return m_fnSaveToDisk && m_fnSaveToDisk();
}

bool CAudioFileHeaderCache::ReadAndStamp(CAudioFileHeader& header, const std::string& path, bool bProbe)
{
    if (!header.ReadHeader(path, bProbe))
        return false;
    // The stamp is set again only after a successful read.
    header.m_RefreshStamp = Now();
    return true;
}

CAudioFileHeaderCache::HeaderPtr CAudioFileHeaderCache::GetHeader(const std::string& path, int64_t maxAgeMs,
                                                                  bool bProbe)
{
    std::lock_guard<std::mutex> lock(m_lock);
    return GetHeaderLocked(path, maxAgeMs, bProbe);
}

CAudioFileHeaderCache::HeaderPtr CAudioFileHeaderCache::GetHeaderLocked(const std::string& path,
                                                                        int64_t maxAgeMs, bool bProbe)
{
    tagFolderCache& folder = LoadFolderLocked(FolderOf(path));
    auto it = folder.files.find(path);
    if (it == folder.files.end())
    {
        auto header = std::make_shared<CAudioFileHeader>();
        // A new path is stored and its folder marked dirty even when the read fails;
        // ParseDerivedFields has still stamped the header.
        ReadAndStamp(*header, path, bProbe);
        folder.files[path] = header;
        folder.bDirty = true;
        return header;
    }

    const HeaderPtr& header = it->second;
    // maxAgeMs / 1000 is subtracted from Now(): 60000 gives Now() - 60.
    const bool young = header->m_RefreshStamp >= Now() - maxAgeMs / 1000;
    // A WAV header counts as plausible with zero length or with a sample rate from 1 to 50000. A
    // rate of 48000 passes; 96000 does not and forces the file check.
    const bool plausibleWav = !EndsWithNoCase(path, "wav") || header->LengthInMS == 0 ||
                              (header->m_nSampleRate >= 1 && header->m_nSampleRate <= 50000);
    if ((young && plausibleWav) || StillDescribesFile(*header, path, maxAgeMs))
        return header;

    auto fresh = std::make_shared<CAudioFileHeader>();
    // A failed reread drops the entry and returns null, so the next call treats the path as new.
    if (!ReadAndStamp(*fresh, path, bProbe))
    {
        folder.files.erase(it);
        return nullptr;
    }
    it->second = fresh;
    return fresh;
}

void CAudioFileHeaderCache::LoadFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(m_lock);
    LoadFolderLocked(folder);
}

CAudioFileHeaderCache::tagFolderCache& CAudioFileHeaderCache::LoadFolderLocked(const std::string& folderPath)
{
    // Only the first call for a folder loads it; later calls return the existing entry even if
    // that load found nothing.
    auto [it, added] = m_Folders.try_emplace(folderPath);
    tagFolderCache& folder = it->second;
    if (!added)
        return folder;
    folder.strFolder = folderPath;
    if (!SaveToDisk())
        return folder;

    CFTPFile file;
    if (!file.Open(IndexPathOf(folderPath), fsys::modeRead | fsys::shareDenyWrite))
        return folder;
    const int64_t length = file.GetLength();
    // An empty or oversized index, or a short read below, leaves the folder with no headers.
    if (length <= 0 || length > kMaxIndexBytes)
        return folder;
    std::string bytes(static_cast<size_t>(length), '\0');
    const int64_t got = file.Read(bytes.data(), length);
    file.Close();
    if (got != length)
        return folder;

    ParseIndex(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint64_t>(length), folder.files);
    // Freshly parsed headers match the disk, so the folder starts clean.
    folder.bDirty = false;
    return folder;
}

void CAudioFileHeaderCache::ParseIndex(const uint8_t* data, uint64_t length,
                                       std::unordered_map<std::string, HeaderPtr>& headers)
{
    uint64_t pos = 0;
    while (pos + 4 <= length)
    {
        const uint64_t recordLength = tagged::Read32(data, pos);
        // Each record is led by a 32-bit length. A record that runs past the data ends the parse
        // and keeps the records before it.
        if (pos + recordLength > length)
            break;
        auto header = std::make_shared<CAudioFileHeader>();
        header->ReadCacheRecord(data, pos, pos + recordLength);
        // A later record for the same path replaces the earlier one.
        headers[header->m_strFilePath] = std::move(header);
    }
}

bool CAudioFileHeaderCache::SaveFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_Folders.find(folder);
    return it != m_Folders.end() && SaveFolderLocked(it->second);
}

bool CAudioFileHeaderCache::SaveFolderLocked(tagFolderCache& folder)
{
    const std::string index = IndexPathOf(folder.strFolder);
    if (!SaveToDisk())
    {
        // Nothing is kept on disk: an old index goes (a failure does not matter).
        CFTPFile().Remove(index);
        folder.bDirty = false;
        return true;
    }

    CFTPFile file;
    if (!file.Open(index, fsys::modeCreate | fsys::modeWrite | fsys::shareExclusive))
        return false;
    std::string buffer;
    buffer.reserve(2 * kSaveChunk);
    uint64_t pos = 0;
    bool ok = true;
    // Records collect in buffer and are written whenever more than kSaveChunk bytes are pending,
    // so only about one chunk is held at a time.
    for (const auto& [path, header] : folder.files)
    {
        header->WriteCacheRecord(buffer, pos);
        if (pos > kSaveChunk)
        {
            // The Write comes before && ok, so later chunks are still written after a failed one;
            // ok only remembers the failure.
            ok = file.Write(buffer.data(), static_cast<int64_t>(pos)) && ok;
            pos = 0;
            buffer.clear();
        }
    }
    if (pos > 0)
        ok = file.Write(buffer.data(), static_cast<int64_t>(pos)) && ok;
    ok = file.Close() && ok;
    // The folder stays dirty after any failed write or close, so a later flush retries it.
    if (ok)
        folder.bDirty = false;
    return ok;
}

void CAudioFileHeaderCache::FlushDirtyFolders()
{
    // With try_to_lock the caller never waits.
    std::unique_lock<std::mutex> lock(m_lock, std::try_to_lock);
    if (!lock.owns_lock())
        return; // a load or another flush is under way
    if (GetTicks64() - m_nLastFlush < kFlushIntervalMs)
        return;
    // Only the first dirty folder is saved per call, and m_nLastFlush is not updated then.
    // Successive calls therefore drain dirty folders one by one, and the interval restarts only
    // once a call finds none dirty.
    for (auto& [path, folder] : m_Folders)
        if (folder.bDirty)
        {
            SaveFolderLocked(folder);
            return;
        }
    m_nLastFlush = GetTicks64();
}

void CAudioFileHeaderCache::PurgeOlderThan(int32_t ageMs)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Uses the same age units as GetHeader. Folders stay loaded and only their entries go, without
    // the folder being marked dirty.
    const int64_t limit = Now() - ageMs / 1000;
    for (auto& [path, folder] : m_Folders)
        std::erase_if(folder.files,
                      [limit](const auto& entry) { return entry.second->m_RefreshStamp < limit; });
}

void CAudioFileHeaderCache::MarkStale(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // The large age lets a cached header pass the age test without a reread, and a missing one is
    // read. The old stamp then fails any normal age test, so the next GetHeader checks the file.
    if (HeaderPtr header = GetHeaderLocked(path, 2000000000, false))
        header->m_RefreshStamp = sys::FromLocalTime({2000, 1, 1, 1, 1, 1});
}

void CAudioFileHeaderCache::MarkFolderDirty(const std::string& clipPath)
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_Folders.find(FolderOf(clipPath));
    // Folders that are not loaded yet are ignored.
    if (it != m_Folders.end())
        it->second.bDirty = true;
}

const CAudioFileHeaderCache::tagFolderCache*
CAudioFileHeaderCache::FindFolder(const std::string& folder) const
{
    // Takes no lock; callers hold m_lock.
    auto it = m_Folders.find(folder);
    return it == m_Folders.end() ? nullptr : &it->second;
}

bool CAudioFileHeaderCache::HasFolder(const std::string& folder) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return FindFolder(folder) != nullptr;
}

size_t CAudioFileHeaderCache::HeaderCount(const std::string& folder) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    const tagFolderCache* f = FindFolder(folder);
    return f ? f->files.size() : 0;
}

bool CAudioFileHeaderCache::IsFolderDirty(const std::string& folder) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    const tagFolderCache* f = FindFolder(folder);
    return f && f->bDirty;
}
