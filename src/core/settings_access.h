// CIni2: the one way the program reads and writes its settings file, through
// the private-profile functions, with a value cache keyed by file, section and
// key. A value is read from the file once; a write that would not change the
// cached value does not touch the file. Values are texts, whole numbers or
// yes/no flags ("Yes", "True", "On" and "1" read as true, without case;
// flags are written as "Yes" and "No").
//
// Each operation has three forms with distinct names, so that a text argument
// can never silently bind to a flag parameter:
//   GetStringFile(section, key, default, file, writeBack, bypassCache) - any file
//   GetString(section, key, default, writeBack)   - the settings file
//   GetStringHere(key, default, writeBack)        - the settings file, current section
// writeBack: a missing key is written with its default. A found value is always
// written back once, in the file's normalised "key=value" form.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

class CIni2
{
public:
    static constexpr const char* kMissingSentinel = "zzQVDefault";

    CIni2() = default;
    virtual ~CIni2() = default;

    void SetFile(const std::string& file) { m_strFile = file; }
    const std::string& File() const { return m_strFile; }
    void SetSection(const std::string& section) { m_strSection = section; }
    const std::string& Section() const { return m_strSection; }

    // Full forms, on any file (a Linux path).
    std::string GetStringFile(const std::string& section, const std::string& key, const std::string& def,
                              const std::string& file, bool bWriteBack, bool bBypassCache);
    int32_t GetIntFile(const std::string& section, const std::string& key, int32_t def, const std::string& file,
                       bool bWriteBack);
    bool GetBoolFile(const std::string& section, const std::string& key, bool def, const std::string& file,
                     bool bWriteBack);
    // Writers return false when the value was refused or the file could not be written.
    bool WriteStringFile(const std::string& section, const std::string& key, const std::string& value,
                         const std::string& file);
    bool WriteIntFile(const std::string& section, const std::string& key, int32_t value, const std::string& file);
    bool WriteBoolFile(const std::string& section, const std::string& key, bool value, const std::string& file);

    // The settings file, named section.
    std::string GetString(const std::string& section, const std::string& key, const std::string& def,
                          bool bWriteBack);
    int32_t GetInt(const std::string& section, const std::string& key, int32_t def, bool bWriteBack);
    bool GetBool(const std::string& section, const std::string& key, bool def, bool bWriteBack);
    bool WriteString(const std::string& section, const std::string& key, const std::string& value);
    bool WriteInt(const std::string& section, const std::string& key, int32_t value);
    bool WriteBool(const std::string& section, const std::string& key, bool value);

    // The settings file, current section.
    std::string GetStringHere(const std::string& key, const std::string& def, bool bWriteBack);
    int32_t GetIntHere(const std::string& key, int32_t def, bool bWriteBack);
    bool GetBoolHere(const std::string& key, bool def, bool bWriteBack);
    bool WriteStringHere(const std::string& key, const std::string& value);
    bool WriteIntHere(const std::string& key, int32_t value);
    bool WriteBoolHere(const std::string& key, bool value);

    // Text rules shared with other readers of settings.
    static bool IsTrueText(const std::string& text);

private:
    static std::string CacheKey(const std::string& file, const std::string& section, const std::string& key);

    std::string m_strFile;
    std::string m_strSection;
    bool m_bCacheEnabled = true;
    std::unordered_map<std::string, std::string> m_cache;
};
