/*
 * Implements CIni2 over the private-profile functions, with a map from "file [section] key" to
 * text in front of them. Each read goes to the file only on a cache miss or when bypass is asked
 * for, and each read value goes back through WriteStringFile, which writes the file only when the
 * cached text differs. The int and bool forms convert through the string forms, and the shorter
 * forms fill in m_strFile and m_strSection.
 */
#include "core/settings_access.h"

#include "common/decimal_text.h"
#include "platform/ini/private_profile.h"
#include "platform/sys/str_format.h"

#include <cctype>

std::string CIni2::CacheKey(const std::string& file, const std::string& section, const std::string& key)
{
    // The key compares exact text, so keys that differ only in case get separate cache entries.
    return StrFormat("%s [%s] %s", file.c_str(), section.c_str(), key.c_str());
}

bool CIni2::IsTrueText(const std::string& text)
{
    static const char* const kTrue[] = {"yes", "true", "on", "1"};
    for (const char* t : kTrue)
    {
        size_t n = 0;
        // Compares the lower-cased text with each entry one character at a time; the whole text
        // must match, so "YES" is true while "yess" and "" are not.
        while (t[n] && n < text.size() && std::tolower(static_cast<unsigned char>(text[n])) == t[n])
            ++n;
        if (!t[n] && n == text.size())
            return true;
    }
    return false;
}

std::string CIni2::GetStringFile(const std::string& section, const std::string& key, const std::string& def,
                                 const std::string& file, bool bWriteBack, bool bBypassCache)
{
    const std::string cacheKey = CacheKey(file, section, key);
    if (m_bCacheEnabled && !bBypassCache)
    {
        // A hit returns at once, with neither a file read nor a write-back.
        auto it = m_cache.find(cacheKey);
        if (it != m_cache.end())
            return it->second;
    }
    std::string text;
    // A stored value equal to kMissingSentinel counts as missing, so the default is used.
    bool found = ini::GetProfileString(section, key, file, text) && text != kMissingSentinel;
    if (!found)
        text = def;
    // A found value is written back once in the file's normalised form; a
    // missing one only on request. WriteStringFile caches only what it stored.
    if (found || bWriteBack)
        WriteStringFile(section, key, text, file);
    return text;
}

int32_t CIni2::GetIntFile(const std::string& section, const std::string& key, int32_t def,
                          const std::string& file, bool bWriteBack)
{
    // The default goes in as text, so a missing key yields def through the same conversion as a
    // stored value.
    return DecimalInt32(GetStringFile(section, key, StrFormat("%d", def), file, bWriteBack, false));
}

bool CIni2::GetBoolFile(const std::string& section, const std::string& key, bool def, const std::string& file,
                        bool bWriteBack)
{
    // The default is written as "Yes" or "No", which IsTrueText reads back as def.
    return IsTrueText(GetStringFile(section, key, def ? "Yes" : "No", file, bWriteBack, false));
}

bool CIni2::WriteStringFile(const std::string& section, const std::string& key, const std::string& value,
                            const std::string& file)
{
    const std::string cacheKey = CacheKey(file, section, key);
    if (m_bCacheEnabled)
    {
        auto it = m_cache.find(cacheKey);
        // An equal cached value skips the file write and still reports success.
        if (it != m_cache.end() && it->second == value)
            return true;
    }
    if (!ini::WriteProfileString(section, key, value, file))
        return false;
    // The cache is updated only after a successful write, so a failed write leaves the next read
    // going to the file.
    m_cache[cacheKey] = value;
    return true;
}

bool CIni2::WriteIntFile(const std::string& section, const std::string& key, int32_t value,
                         const std::string& file)
{
    return WriteStringFile(section, key, StrFormat("%d", value), file);
}

bool CIni2::WriteBoolFile(const std::string& section, const std::string& key, bool value, const std::string& file)
{
    return WriteStringFile(section, key, value ? "Yes" : "No", file);
}

std::string CIni2::GetString(const std::string& section, const std::string& key, const std::string& def,
                             bool bWriteBack)
{
    // The short forms use m_strFile; the "Here" forms below also use m_strSection, so both must be
    // set first.
    return GetStringFile(section, key, def, m_strFile, bWriteBack, false);
}
int32_t CIni2::GetInt(const std::string& section, const std::string& key, int32_t def, bool bWriteBack)
{
    return GetIntFile(section, key, def, m_strFile, bWriteBack);
}
bool CIni2::GetBool(const std::string& section, const std::string& key, bool def, bool bWriteBack)
{
    return GetBoolFile(section, key, def, m_strFile, bWriteBack);
}
bool CIni2::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    return WriteStringFile(section, key, value, m_strFile);
}
bool CIni2::WriteInt(const std::string& section, const std::string& key, int32_t value)
{
    return WriteIntFile(section, key, value, m_strFile);
}
bool CIni2::WriteBool(const std::string& section, const std::string& key, bool value)
{
    return WriteBoolFile(section, key, value, m_strFile);
}

std::string CIni2::GetStringHere(const std::string& key, const std::string& def, bool bWriteBack)
{
    return GetString(m_strSection, key, def, bWriteBack);
}
int32_t CIni2::GetIntHere(const std::string& key, int32_t def, bool bWriteBack)
{
    return GetInt(m_strSection, key, def, bWriteBack);
}
bool CIni2::GetBoolHere(const std::string& key, bool def, bool bWriteBack)
{
    return GetBool(m_strSection, key, def, bWriteBack);
}
bool CIni2::WriteStringHere(const std::string& key, const std::string& value)
{
    return WriteString(m_strSection, key, value);
}
bool CIni2::WriteIntHere(const std::string& key, int32_t value) { return WriteInt(m_strSection, key, value); }
bool CIni2::WriteBoolHere(const std::string& key, bool value) { return WriteBool(m_strSection, key, value); }
