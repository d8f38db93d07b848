// The in-memory records of CIniCache (files, sections, keys) and the line
// rules that its loader and its flush share.
#pragma once

#include <cstdint>
#include <string>
#include <strings.h>
#include <vector>

#include "core/ini_cache.h"
#include "platform/sys/str_trim.h"

namespace ini_records
{
// Cheap first test of a name: built from the upper-case name's first
// character, its character at index 10 and its last one.
inline uint32_t Signature(const std::string& name)
{
    if (name.empty())
        return 0;
    auto upper = [](char c) { return static_cast<int8_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); };
    uint32_t sig = 1 | (static_cast<uint32_t>(upper(name[0])) << 16);
    if (name.size() >= 10)
        sig |= (static_cast<uint32_t>(upper(name[10])) << 8) | static_cast<uint32_t>(upper(name.back()));
    return sig;
}

inline bool SameName(uint32_t sigA, const std::string& a, uint32_t sigB, const std::string& b)
{
    return sigA == sigB && strcasecmp(a.c_str(), b.c_str()) == 0;
}

// The name of a section line: behind the "[" up to the line's last "]",
// trimmed; empty when the line has no "]".
inline std::string SectionNameOf(const std::string& line)
{
    const size_t close = line.rfind(']');
    return close == std::string::npos || close == 0 ? std::string() : TrimBlanks(line.substr(1, close - 1));
}

inline bool IsSkippedLine(const std::string& line)
{
    return line.empty() || line[0] == ';' || line[0] == ' ' || line[0] == '\t' || line[0] == '\r' ||
           line[0] == '\n';
}

// Position of the "=" of a key line, or npos for a line that holds no key.
inline size_t KeyLineEquals(const std::string& line)
{
    const size_t eq = line.find('=');
    return eq == 0 ? std::string::npos : eq;
}
} // namespace ini_records

struct CIniCache::IniKey
{
    std::string strName;
    std::string strValue;
    uint32_t nSignature = 0;
    bool bWritten = false;
};

struct CIniCache::IniSection
{
    std::string strName;
    uint32_t nSignature = 0;
    std::vector<IniKey> keys;

    IniKey* Find(const std::string& key)
    {
        const uint32_t sig = ini_records::Signature(key);
        for (IniKey& k : keys)
            if (ini_records::SameName(k.nSignature, k.strName, sig, key))
                return &k;
        return nullptr;
    }
    IniKey& Add(const std::string& key, const std::string& value)
    {
        keys.push_back({key, value, ini_records::Signature(key), false});
        return keys.back();
    }
};

struct CIniCache::IniFile
{
    std::string strName;
    std::vector<IniSection> sections;
    bool bDirty = false;
};
