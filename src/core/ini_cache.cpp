/*
 * Holds INI settings in memory, one record per file of sections and keys, and answers typed reads
 * and writes from that memory. A file is read through the local-or-FTP file on its first request
 * and is found again later by a case-blind name match. String reads and writes take m_lock once
 * around Lookup or Store. The integer, boolean and font forms convert to and from text outside the
 * lock, and the default-file and current-section forms fetch those names before calling the file
 * form. Adding or changing a key marks the file dirty, which the flush code checks before
 * rewriting it.
 */
#include "core/ini_cache.h"
#include "core/ini_cache_records.h"

#include <cstring>
#include <strings.h>

#include "core/settings_access.h"
#include "common/decimal_text.h"
#include "common/time_helpers.h"
#include "files/ftp_file.h"
#include "files/ftp_name.h"
#include "platform/fs/file_ops.h"
#include "platform/sys/str_format.h"
#include "platform/sys/str_trim.h"

// The last-flush time starts 2000 ms ahead, and OnFlushTimer waits kFlushIntervalMs past it, so no
// timer flush starts until 7000 ms after construction.
CIniCache::CIniCache() : m_nLastFlush(GetTicks64() + 2000) {}

CIniCache::~CIniCache()
{
    // The flush thread calls Flush on this object, so it must end before the members it uses are
    // destroyed.
    if (m_flushThread.joinable())
        m_flushThread.join();
}

void CIniCache::SetDefaultFile(const std::string& file)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_strDefaultFile = file;
}

std::string CIniCache::DefaultFile() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_strDefaultFile;
}

void CIniCache::SetSection(const std::string& section)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_strSection = section;
}

CIniCache::IniFile& CIniCache::FindOrLoadFile(const std::string& name)
{
    // Searches the newest files first. Files live behind unique_ptr, so a returned reference stays
    // valid while m_files grows.
    for (auto it = m_files.rbegin(); it != m_files.rend(); ++it)
        if (strcasecmp((*it)->strName.c_str(), name.c_str()) == 0)
            return **it;
    // The record is added before the open is tried, so a file that cannot be opened is cached as
    // empty and is not tried again until RemoveFile.
    m_files.push_back(std::make_unique<IniFile>());
    IniFile& file = *m_files.back();
    file.strName = name;

    // A file that does not open reads as an empty one.
    CFTPFile in;
    if (!in.Open(name, fsys::modeRead | fsys::shareDenyNone))
        return file;
    // Stays null until the first section line, so key lines above any section are dropped.
    IniSection* section = nullptr;
    std::string line;
    while (in.ReadString(line))
    {
        if (!line.empty() && line[0] == '[')
        {
            section = &FindOrAddSection(file, ini_records::SectionNameOf(line));
            continue;
        }
        const size_t eq = ini_records::KeyLineEquals(line);
        if (!section || ini_records::IsSkippedLine(line) || eq == std::string::npos)
            continue;
        // The key name is trimmed, but the value keeps the text after the '=' untrimmed.
        const std::string key = TrimBlanks(line.substr(0, eq));
        // A repeated key in a section is ignored, so its first occurrence wins.
        if (!section->Find(key))
            section->Add(key, line.substr(eq + 1));
    }
    in.Close();
    return file;
}

CIniCache::IniSection& CIniCache::FindOrAddSection(IniFile& file, const std::string& name)
{
    const std::string trimmed = TrimBlanks(name);
    // A section matches only when both its signature and its name agree; otherwise a new one is
    // appended.
    const uint32_t sig = ini_records::Signature(trimmed);
    for (IniSection& s : file.sections)
        if (ini_records::SameName(s.nSignature, s.strName, sig, trimmed))
            return s;
    file.sections.push_back({trimmed, sig, {}});
    return file.sections.back();
}

std::string CIniCache::Lookup(const std::string& fileName, const std::string& sectionName,
                              const std::string& key, const std::string& def, bool bAdd)
{
    IniFile& file = FindOrLoadFile(fileName);
    // Reading from a missing section adds an empty section without marking the file dirty.
    IniSection& section = FindOrAddSection(file, sectionName);
    const std::string trimmed = TrimBlanks(key);
    if (const IniKey* k = section.Find(trimmed))
        return k->strValue;
    // With bAdd the default becomes the stored value and the file is dirtied, so a flush writes
    // it; without bAdd nothing is kept.
    if (bAdd)
    {
        section.Add(trimmed, def);
        file.bDirty = true;
    }
    return def;
}

void CIniCache::Store(const std::string& fileName, const std::string& sectionName, const std::string& key,
                      const std::string& value)
{
    IniFile& file = FindOrLoadFile(fileName);
    IniSection& section = FindOrAddSection(file, sectionName);
    const std::string trimmed = TrimBlanks(key);
    if (IniKey* k = section.Find(trimmed))
    {
        // Writing an equal value leaves the dirty flag alone, so repeated writes of the same
        // setting cause no flush.
        if (k->strValue != value)
            file.bDirty = true;
        k->strValue = value;
        return;
    }
    section.Add(trimmed, value);
    file.bDirty = true;
}

// ---- typed forms --------------------------------------------------------------

std::string CIniCache::GetStringFile(const std::string& section, const std::string& key,
                                     const std::string& def, const std::string& file, bool bAdd)
{
    std::lock_guard<std::mutex> lock(m_lock);
    return Lookup(file, section, key, def, bAdd);
}

int32_t CIniCache::GetIntFile(const std::string& section, const std::string& key, int32_t def,
                              const std::string& file, bool bAdd)
{
    // The default travels as text, so a missing key gives def back unchanged (30 becomes "30" and
    // then 30). A stored value with no leading digits, such as "abc", gives 0.
    return DecimalInt32(GetStringFile(section, key, std::to_string(def), file, bAdd));
}

bool CIniCache::GetBoolFile(const std::string& section, const std::string& key, bool def,
                            const std::string& file, bool bAdd)
{
    return CIni2::IsTrueText(GetStringFile(section, key, def ? "Yes" : "No", file, bAdd));
}

void CIniCache::GetFontFile(const std::string& section, const std::string& key, LogFont& font,
                            const std::string& defFace, int32_t defPointSize, const std::string& file,
                            bool bWriteBack)
{
    // Passes bAdd false, so reading never stores a font; only bWriteBack does.
    const std::string text = GetStringFile(section, key, "None", file, false);
    if (text == "None")
    {
        // A point font on a 96-dpi screen: height -(96 x tenths / 720), rounded.
        font = LogFont{};
        // With defPointSize 100: (9600 + 360) / 720 = 13, so lfHeight is -13. The height is never
        // positive, whatever the sign of the input.
        const int64_t pixels = (int64_t(96) * defPointSize + (defPointSize >= 0 ? 360 : -360)) / 720;
        font.lfHeight = static_cast<int32_t>(pixels < 0 ? pixels : -pixels);
        font.lfCharSet = 1; // the default character set
        // Copying at most 31 bytes keeps the zero that the fresh LogFont left in the last byte, so
        // longer face names are cut but stay terminated.
        std::strncpy(font.lfFaceName, defFace.c_str(), sizeof font.lfFaceName - 1);
    }
    else
        ParseFontText(text, font);
    // Writing back after the default path stores the full record text in place of "None", and
    // dirties the file if the text changed.
    if (bWriteBack)
        WriteFontFile(section, key, font, file);
}

void CIniCache::WriteStringFile(const std::string& section, const std::string& key, const std::string& value,
                                const std::string& file)
{
    std::lock_guard<std::mutex> lock(m_lock);
    Store(file, section, key, value);
}

void CIniCache::WriteIntFile(const std::string& section, const std::string& key, int32_t value,
                             const std::string& file)
{
    WriteStringFile(section, key, std::to_string(value), file);
}

void CIniCache::WriteBoolFile(const std::string& section, const std::string& key, bool value,
                              const std::string& file)
{
    WriteStringFile(section, key, value ? "Yes" : "No", file);
}

void CIniCache::WriteFontFile(const std::string& section, const std::string& key, const LogFont& font,
                              const std::string& file)
{
    WriteStringFile(section, key, FontText(font), file);
}

std::string CIniCache::GetString(const std::string& section, const std::string& key, const std::string& def,
                                 bool bAdd)
{
    // The file name is read under the mutex, which is released before GetStringFile takes it
    // again; std::mutex is not recursive, so holding it across the call would deadlock.
    return GetStringFile(section, key, def, DefaultFile(), bAdd);
}
int32_t CIniCache::GetInt(const std::string& section, const std::string& key, int32_t def, bool bAdd)
{
    return GetIntFile(section, key, def, DefaultFile(), bAdd);
}
bool CIniCache::GetBool(const std::string& section, const std::string& key, bool def, bool bAdd)
{
    return GetBoolFile(section, key, def, DefaultFile(), bAdd);
}
void CIniCache::GetFont(const std::string& section, const std::string& key, LogFont& font,
                        const std::string& defFace, int32_t defPointSize, bool bWriteBack)
{
    GetFontFile(section, key, font, defFace, defPointSize, DefaultFile(), bWriteBack);
}
void CIniCache::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    WriteStringFile(section, key, value, DefaultFile());
}
void CIniCache::WriteInt(const std::string& section, const std::string& key, int32_t value)
{
    WriteIntFile(section, key, value, DefaultFile());
}
void CIniCache::WriteBool(const std::string& section, const std::string& key, bool value)
{
    WriteBoolFile(section, key, value, DefaultFile());
}
void CIniCache::WriteFont(const std::string& section, const std::string& key, const LogFont& font)
{
    WriteFontFile(section, key, font, DefaultFile());
}

std::string CIniCache::CurrentSection() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_strSection;
}

std::string CIniCache::GetStringHere(const std::string& key, const std::string& def, bool bAdd)
{
    // Same two-step locking, here with the current section name.
    return GetString(CurrentSection(), key, def, bAdd);
}
int32_t CIniCache::GetIntHere(const std::string& key, int32_t def, bool bAdd)
{
    return DecimalInt32(GetStringHere(key, std::to_string(def), bAdd));
}
bool CIniCache::GetBoolHere(const std::string& key, bool def, bool bAdd)
{
    return CIni2::IsTrueText(GetStringHere(key, def ? "Yes" : "No", bAdd));
}
void CIniCache::GetFontHere(const std::string& key, LogFont& font, const std::string& defFace,
                            int32_t defPointSize, bool bWriteBack)
{
    GetFont(CurrentSection(), key, font, defFace, defPointSize, bWriteBack);
}
void CIniCache::WriteStringHere(const std::string& key, const std::string& value)
{
    WriteString(CurrentSection(), key, value);
}
void CIniCache::WriteIntHere(const std::string& key, int32_t value)
{
    WriteStringHere(key, std::to_string(value));
}
void CIniCache::WriteBoolHere(const std::string& key, bool value)
{
    WriteStringHere(key, value ? "Yes" : "No");
}
void CIniCache::WriteFontHere(const std::string& key, const LogFont& font)
{
    WriteStringHere(key, FontText(font));
}

// ---- fonts --------------------------------------------------------------------

std::string CIniCache::FontText(const LogFont& f)
{
    // The uint8_t fields promote to int for %d. The default font for face Mono at 100 tenths gives
    // "Mono,-13,0,0,0,0,0,0,0,1,0,0,0,0".
    return StrFormat("%s,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d", f.lfFaceName, f.lfHeight, f.lfWidth,
                     f.lfEscapement, f.lfOrientation, f.lfWeight, f.lfItalic, f.lfUnderline, f.lfStrikeOut,
                     f.lfCharSet, f.lfOutPrecision, f.lfClipPrecision, f.lfQuality, f.lfPitchAndFamily);
}

void CIniCache::ParseFontText(const std::string& text, LogFont& font)
{
    // Pieces between commas; runs of commas count as one.
    std::vector<std::string> pieces;
    size_t pos = 0;
    // Empty fields vanish, so "Mono,-13,,400" puts 400 in lfWidth rather than lfWeight. Leading
    // commas likewise move the face name to the first nonempty piece.
    while ((pos = text.find_first_not_of(',', pos)) != std::string::npos)
    {
        const size_t end = text.find(',', pos);
        pieces.push_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        pos = end;
    }
    // Absent pieces read as 0, so a bare face name yields all-zero numbers.
    auto number = [&pieces](size_t i) { return i < pieces.size() ? DecimalInt32(pieces[i]) : 0; };
    font = LogFont{};
    if (!pieces.empty())
        std::strncpy(font.lfFaceName, pieces[0].c_str(), sizeof font.lfFaceName - 1);
    font.lfHeight = number(1);
    font.lfWidth = number(2);
    font.lfEscapement = number(3);
    font.lfOrientation = number(4);
    font.lfWeight = number(5);
    uint8_t* bytes[] = {&font.lfItalic,  &font.lfUnderline,     &font.lfStrikeOut,
                        &font.lfCharSet, &font.lfOutPrecision,  &font.lfClipPrecision,
                        &font.lfQuality, &font.lfPitchAndFamily};
    // Each byte field keeps only the low 8 bits of its number, so 300 becomes 44.
    for (size_t i = 0; i < 8; ++i)
        *bytes[i] = static_cast<uint8_t>(number(6 + i));
}

std::function<bool()> FolderCacheSaveSetting(CIniCache& settings)
{
    // The lambda holds a reference, so settings must outlive the returned function. Because bAdd
    // is true, the first call adds "No" and dirties the default file, which the flush timer may
    // then write.
    return [&settings] { return settings.GetBool("Cache", "SaveFolderCacheToDisk", false, true); };
}
