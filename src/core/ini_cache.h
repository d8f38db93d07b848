// CIniCache: INI files read once into memory (files, sections, keys) and
// answered from memory afterwards. Values may be changed in memory and
// written back by a merge rewrite (Flush) that keeps the file's own lines:
// comments, blank lines, line order and unchanged key lines stay byte for
// byte; changed keys are rewritten in place, and keys new to a section go
// after its last key. A flush writes a side copy ("<file>.qvz") and renames
// it over the file, so the file is never missing or cut.
//
// Files are read and written through the local-or-FTP file, so a name may be
// a local path or an FTP name. Once loaded, a file is not read again (until
// RemoveFile); changes made to it on disk meanwhile are not seen.
//
// Names: section and key names are trimmed and compared without case; a
// value is the text behind the first "=", untrimmed (" Yes" is not true).
// A section line is "[" followed by the name up to the line's last "]" (to
// the line's end when there is none). The first key of a name in a section
// wins; two sections of one name are one section.
//
// Each operation has three forms with distinct names, as CIni2's:
//   GetStringFile(section, key, default, file, add) - any file
//   GetString(section, key, default, add)           - the default file
//   GetStringHere(key, default, add)                - default file, current section
// add: a missing key is added in memory with its default (the file becomes
// dirty). Every form loads its file and adds its section when missing.
//
// Thread safety: one mutex guards the records; the flush holds it for its
// whole run, so readers on other threads wait for a flush under way.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// A font description as the font text stores it (the Win32 logical font fields).
struct LogFont
{
    int32_t lfHeight = 0;
    int32_t lfWidth = 0;
    int32_t lfEscapement = 0;
    int32_t lfOrientation = 0;
    int32_t lfWeight = 0;
    uint8_t lfItalic = 0;
    uint8_t lfUnderline = 0;
    uint8_t lfStrikeOut = 0;
    uint8_t lfCharSet = 0;
    uint8_t lfOutPrecision = 0;
    uint8_t lfClipPrecision = 0;
    uint8_t lfQuality = 0;
    uint8_t lfPitchAndFamily = 0;
    char lfFaceName[32] = {};
};

class CIniCache
{
public:
    // The flush timer starts a flush at most this often.
    static constexpr int64_t kFlushIntervalMs = 5000;

    CIniCache();
    // Waits for a flush under way to end.
    virtual ~CIniCache();
    CIniCache(const CIniCache&) = delete;
    CIniCache& operator=(const CIniCache&) = delete;

    void SetDefaultFile(const std::string& file);
    std::string DefaultFile() const;
    void SetSection(const std::string& section);
    std::string CurrentSection() const;

    std::string GetStringFile(const std::string& section, const std::string& key, const std::string& def,
                              const std::string& file, bool bAdd);
    int32_t GetIntFile(const std::string& section, const std::string& key, int32_t def,
                       const std::string& file, bool bAdd);
    bool GetBoolFile(const std::string& section, const std::string& key, bool def, const std::string& file,
                     bool bAdd);
    // "None" (or a missing key) gives a font of the default face and point size
    // (tenths of a point, at 96 dots per inch); with bWriteBack the record is
    // stored under the key.
    void GetFontFile(const std::string& section, const std::string& key, LogFont& font,
                     const std::string& defFace, int32_t defPointSize, const std::string& file,
                     bool bWriteBack);
    void WriteStringFile(const std::string& section, const std::string& key, const std::string& value,
                         const std::string& file);
    void WriteIntFile(const std::string& section, const std::string& key, int32_t value,
                      const std::string& file);
    void WriteBoolFile(const std::string& section, const std::string& key, bool value,
                       const std::string& file);
    void WriteFontFile(const std::string& section, const std::string& key, const LogFont& font,
                       const std::string& file);

    std::string GetString(const std::string& section, const std::string& key, const std::string& def,
                          bool bAdd);
    int32_t GetInt(const std::string& section, const std::string& key, int32_t def, bool bAdd);
    bool GetBool(const std::string& section, const std::string& key, bool def, bool bAdd);
    void GetFont(const std::string& section, const std::string& key, LogFont& font,
                 const std::string& defFace, int32_t defPointSize, bool bWriteBack);
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInt(const std::string& section, const std::string& key, int32_t value);
    void WriteBool(const std::string& section, const std::string& key, bool value);
    void WriteFont(const std::string& section, const std::string& key, const LogFont& font);

    std::string GetStringHere(const std::string& key, const std::string& def, bool bAdd);
    int32_t GetIntHere(const std::string& key, int32_t def, bool bAdd);
    bool GetBoolHere(const std::string& key, bool def, bool bAdd);
    void GetFontHere(const std::string& key, LogFont& font, const std::string& defFace, int32_t defPointSize,
                     bool bWriteBack);
    void WriteStringHere(const std::string& key, const std::string& value);
    void WriteIntHere(const std::string& key, int32_t value);
    void WriteBoolHere(const std::string& key, bool value);
    void WriteFontHere(const std::string& key, const LogFont& font);

    // Rewrites the file from memory when it is dirty (or with bForce). False
    // when the file could not be read or written (it then stays dirty).
    bool Flush(const std::string& file, bool bForce);
    // Starts a flush thread for the last dirty file when kFlushIntervalMs have
    // passed since the last flush and none runs; meant to be called periodically.
    void OnFlushTimer();
    // Whether a key was changed in memory since the file's last flush.
    bool IsDirty(const std::string& file);
    // Forgets the file, so the next request reads it from disk again.
    void RemoveFile(const std::string& file);

    // The text of a font record: face name, then the 13 numbers.
    static std::string FontText(const LogFont& font);
    static void ParseFontText(const std::string& text, LogFont& font);

private:
    struct IniKey;
    struct IniSection;
    struct IniFile;

    // Each runs with m_lock held.
    IniFile& FindOrLoadFile(const std::string& name);
    static IniSection& FindOrAddSection(IniFile& file, const std::string& name);
    std::string Lookup(const std::string& file, const std::string& section, const std::string& key,
                       const std::string& def, bool bAdd);
    void Store(const std::string& file, const std::string& section, const std::string& key,
               const std::string& value);
    bool FlushLocked(IniFile& file, bool bForce);

    mutable std::mutex m_lock;
    std::string m_strDefaultFile;
    std::string m_strSection;
    int64_t m_nLastFlush = 0;
    std::vector<std::unique_ptr<IniFile>> m_files;

    std::thread m_flushThread;
    std::atomic<bool> m_bFlushRunning{false};
};

// The station's [Cache] SaveFolderCacheToDisk (default No) in the cache's
// default file, read anew at each call: the header cache's index setting.
std::function<bool()> FolderCacheSaveSetting(CIniCache& settings);
