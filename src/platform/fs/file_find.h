// Folder search with Windows wildcards, stepping like the framework's file
// finder: FindFile starts the search, each FindNextFile makes the next match
// current and tells whether more follow. "*" matches any run of characters,
// "?" one character, without case; "*.*" matches every name, with or without
// a dot. A name without wildcards finds that one file or folder. "." and ".."
// are never reported.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fsys
{
// Whether a name matches a Windows wildcard pattern (no case).
bool MatchesWildcard(const std::string& name, const std::string& pattern);

class FileFind
{
public:
    // True when at least one entry matches. Sets errno when none does.
    bool FindFile(const std::string& pattern);
    // Makes the next match current; false when it is the last one.
    bool FindNextFile();
    void Close();

    // The current match (after FindNextFile).
    std::string GetFileName() const;
    std::string GetFilePath() const;
    bool IsDirectory() const;
    int64_t GetLength() const;
    // Modification time in seconds since 1970 (UTC).
    int64_t GetLastWriteTime() const;

private:
    struct Entry
    {
        std::string strName;
        bool bDirectory;
        int64_t nLength;
        int64_t nMtime;
    };
    const Entry* Current() const;
    std::string m_strFolder;
    std::vector<Entry> m_entries;
    size_t m_nNext = 0;
};
} // namespace fsys
