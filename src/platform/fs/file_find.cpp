/*
 * Searches one folder for names that match a Windows wildcard and hands the results back one at a
 * time. FindFile maps the pattern to a native path and splits it into a folder and a leaf. It
 * gathers each matching name with its stat data into m_entries, sorted, and leaves no entry
 * current. Each FindNextFile advances m_nNext, and the getters read the entry before it through
 * Current. FindFile first calls Close, which drops the earlier results.
 */
#include "platform/fs/file_find.h"

#include "platform/fs/path_map.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

namespace fsys
{
namespace
{
// Recursive case-blind match of a whole name against a pattern, where a run of stars is tried
// against each suffix of the name; e.g. "*.TXT" against "a.txt" tries "a.txt", then ".txt", which
// matches.
bool Match(const char* n, const char* p)
{
    while (*p)
    {
        if (*p == '*')
        {
            while (*p == '*')
                ++p;
            if (!*p)
                return true;
            for (const char* s = n; *s; ++s)
                if (Match(s, p))
                    return true;
            return Match(n + std::char_traits<char>::length(n), p);
        }
        if (!*n)
            return false;
        if (*p != '?' && std::tolower(static_cast<unsigned char>(*p)) != std::tolower(static_cast<unsigned char>(*n)))
            return false;
        ++p;
        ++n;
    }
    // The pattern is used up, so the match holds only if the name is too.
    return !*n;
}

bool HasWildcard(const std::string& s)
{
    return s.find_first_of("*?") != std::string::npos;
}
} // namespace

bool MatchesWildcard(const std::string& name, const std::string& pattern)
{
    if (Match(name.c_str(), pattern.c_str()))
        return true;
    // As on Windows, a trailing ".*" also matches names without any dot.
    if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 &&
        name.find('.') == std::string::npos)
        return Match(name.c_str(), pattern.substr(0, pattern.size() - 2).c_str());
    return false;
}

bool FileFind::FindFile(const std::string& pattern)
{
    Close();
    std::string path = ToNativePath(pattern);
    if (path.empty())
    {
        errno = ENOENT;
        return false;
    }
    size_t slash = path.rfind('/');
    // No slash means the current folder; a slash at position 0 means the root, e.g. "/x*" gives
    // folder "/" and leaf "x*".
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    // Kept with its trailing slash, or empty, so GetFilePath gives back names in the form the
    // pattern used.
    m_strFolder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    if (leaf.empty())
    {
        errno = ENOENT;
        return false;
    }

    auto add = [&](const std::string& name) {
        struct stat st;
        // stat follows links, so a link reports its target's kind and size; a name whose stat
        // fails is left out instead of failing the search.
        if (stat((folder + "/" + name).c_str(), &st) != 0)
            return;
        m_entries.push_back({name, S_ISDIR(st.st_mode), static_cast<int64_t>(st.st_size),
                             static_cast<int64_t>(st.st_mtim.tv_sec)});
    };

    if (!HasWildcard(leaf))
    {
        // A literal "." or ".." adds nothing, so the search ends with ENOENT.
        if (leaf != "." && leaf != "..")
            add(leaf);
    }
    else
    {
        DIR* dir = opendir(folder.c_str());
        if (!dir)
            return false;
        std::vector<std::string> names;
        while (struct dirent* d = readdir(dir))
        {
            std::string name = d->d_name;
            if (name != "." && name != ".." && MatchesWildcard(name, leaf))
                names.push_back(name);
        }
        closedir(dir);
        // Byte order, so upper-case names sort before lower-case ones.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names)
            add(name);
    }
    if (m_entries.empty())
    {
        errno = ENOENT;
        return false;
    }
    return true;
}

bool FileFind::FindNextFile()
{
    // The first call makes entry 0 current, and the result is true while entries remain after the
    // current one. At the end the count stays put, so Current keeps the last entry.
    if (m_nNext < m_entries.size())
        ++m_nNext;
    return m_nNext < m_entries.size();
}

void FileFind::Close()
{
    m_entries.clear();
    m_nNext = 0;
    m_strFolder.clear();
}

const FileFind::Entry* FileFind::Current() const
{
    // m_nNext counts the entries stepped onto, so the current one sits at m_nNext - 1; 0 means
    // none yet.
    return m_nNext >= 1 && m_nNext <= m_entries.size() ? &m_entries[m_nNext - 1] : nullptr;
}

std::string FileFind::GetFileName() const
{
    const Entry* e = Current();
    return e ? e->strName : std::string();
}

std::string FileFind::GetFilePath() const
{
    const Entry* e = Current();
    return e ? m_strFolder + e->strName : std::string();
}

bool FileFind::IsDirectory() const
{
    const Entry* e = Current();
    return e && e->bDirectory;
}

int64_t FileFind::GetLength() const
{
    const Entry* e = Current();
    return e ? e->nLength : 0;
}

int64_t FileFind::GetLastWriteTime() const
{
    const Entry* e = Current();
    return e ? e->nMtime : 0;
}
} // namespace fsys
