// CAudioFileHeaderCache: the headers (CAudioFileHeader) of the clips an
// operator browses, per folder and keyed by the clip's full path (both
// compared with case), so that listing a folder does not open every clip
// again. When [Cache] SaveFolderCacheToDisk is on in the settings the cache
// is given, a folder's headers are first loaded from its index file
// "$Cache.idx" (records of tagged fields, see audio_file_header_cache_record.cpp).
//
// Headers are shared: a caller may keep the header it was given for as long
// as it likes. The cache never changes a header it has handed out except for
// MarkStale's refresh stamp: a header read again is a new object that takes
// the old one's place, and a header dropped from the cache stays alive with
// whoever holds it.
//
// Every operation takes the cache's lock; FlushDirtyFolders returns at once
// while another operation holds it.
#pragma once

#include <cstdint>
#include <memory>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

#include "engines/media_info/audio_file_header.h"

class CAudioFileHeaderCache
{
public:
    using HeaderPtr = std::shared_ptr<CAudioFileHeader>;
    static constexpr const char* kIndexFileName = "$Cache.idx";
    // The index is written in pieces of a little over this many bytes.
    static constexpr size_t kSaveChunk = 500000;
    // A folder with no new headers is saved again after this long.
    static constexpr int64_t kFlushIntervalMs = 30000;
    // An index file larger than this is not loaded.
    static constexpr int64_t kMaxIndexBytes = 256 * 1024 * 1024;

    // Asked before each load or save whether index files are used (the
    // station's [Cache] SaveFolderCacheToDisk, see FolderCacheSaveSetting).
    using SaveSetting = std::function<bool()>;
    explicit CAudioFileHeaderCache(SaveSetting fnSaveToDisk);
    virtual ~CAudioFileHeaderCache() = default;
    CAudioFileHeaderCache(const CAudioFileHeaderCache&) = delete;
    CAudioFileHeaderCache& operator=(const CAudioFileHeaderCache&) = delete;

    // The clip's header: from the cache while current (stamped within
    // maxAgeMs, or unchanged on disk), otherwise read from the clip. A clip
    // seen for the first time always gets a header, read or not. Null only
    // when a stale header fails to be read again (it is then dropped).
    HeaderPtr GetHeader(const std::string& path, int64_t maxAgeMs, bool bProbe);
    // Enters the folder and loads its index file when the setting is on.
    void LoadFolder(const std::string& folder);
    // ReadHeader, and on success the refresh stamp becomes now.
    static bool ReadAndStamp(CAudioFileHeader& header, const std::string& path, bool bProbe);

    // Writes the folder's index file when the setting is on, or removes it
    // when it is off; the folder is then clean. False when the folder is not
    // cached or the index could not be written (the folder stays dirty).
    bool SaveFolder(const std::string& folder);
    // Once kFlushIntervalMs have passed since the last call that found
    // nothing to do, each call saves one dirty folder.
    void FlushDirtyFolders();
    // Drops every header stamped more than ageMs (whole seconds) ago.
    void PurgeOlderThan(int32_t ageMs);
    // Makes the clip's header count as old, so the next request compares it
    // with the file.
    void MarkStale(const std::string& path);
    void MarkFolderDirty(const std::string& clipPath);

    // The folder of a clip: the path up to its last "\" or "/" (the whole
    // path when there is none behind its first character).
    static std::string FolderOf(const std::string& path);
    static std::string IndexPathOf(const std::string& folder);

    // Parses an index file's bytes into headers keyed by path. Records are a
    // 32-bit length and that many bytes of fields; a record that runs past
    // the end ends the parse (the records before it stay).
    static void ParseIndex(const uint8_t* data, uint64_t length,
                           std::unordered_map<std::string, HeaderPtr>& headers);

    // What the cache holds, for the dialog's status and for tests.
    bool HasFolder(const std::string& folder) const;
    size_t HeaderCount(const std::string& folder) const;
    bool IsFolderDirty(const std::string& folder) const;

private:
    struct tagFolderCache
    {
        std::string strFolder;
        std::unordered_map<std::string, HeaderPtr> files;
        bool bDirty = false;
    };

    // Each runs with m_lock held.
    tagFolderCache& LoadFolderLocked(const std::string& folder);
    HeaderPtr GetHeaderLocked(const std::string& path, int64_t maxAgeMs, bool bProbe);
    bool SaveFolderLocked(tagFolderCache& folder);
    bool SaveToDisk();
    const tagFolderCache* FindFolder(const std::string& folder) const;

    SaveSetting m_fnSaveToDisk;
    mutable std::mutex m_lock;
    int64_t m_nLastFlush = 0;
    std::unordered_map<std::string, tagFolderCache> m_Folders;
};
