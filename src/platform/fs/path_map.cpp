/*
 * Maps Windows-style names to native paths through a table of prefixes. SetPathMappings normalises
 * the drive or UNC prefixes and swaps in the whole table under g_mapMutex, and ToNativePath reads
 * it under the same lock. Names that are neither a drive nor UNC pass through with backslashes
 * turned to slashes and doubled slashes collapsed. An unmapped drive or share gives an empty
 * string.
 */
#include "platform/fs/path_map.h"

#include <cctype>
#include <mutex>

namespace fsys
{
namespace
{
std::mutex g_mapMutex;
std::vector<PathMapping> g_mappings;

std::string Slashes(const std::string& name)
{
    std::string s = name;
    for (char& c : s)
        if (c == '\\')
            c = '/';
    return s;
}

// Collapses doubled separators, keeping a leading "//" when keepUncPair is set.
std::string Collapse(const std::string& s, bool keepUncPair)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i)
    {
        // Keeps only the second slash of a leading pair; e.g. "//srv//x" becomes "//srv/x" with
        // keepUncPair and "/srv/x" without.
        if (s[i] == '/' && !out.empty() && out.back() == '/' && !(keepUncPair && i == 1))
            continue;
        out.push_back(s[i]);
    }
    return out;
}

bool EqualNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string JoinFolder(const std::string& folder, const std::string& rest)
{
    std::string base = folder;
    // Trailing slashes go except a lone "/", so joining "/" with "/x" gives "//x", collapsed to
    // "/x".
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    if (rest.empty())
        return base;
    return Collapse(base + "/" + rest, false);
}
} // namespace

void SetPathMappings(const std::vector<PathMapping>& mappings)
{
    std::vector<PathMapping> normalised;
    for (const PathMapping& m : mappings)
    {
        std::string prefix = Collapse(Slashes(m.first), true);
        while (prefix.size() > 2 && prefix.back() == '/')
            prefix.pop_back();
        normalised.emplace_back(prefix, m.second);
    }
    std::lock_guard<std::mutex> lock(g_mapMutex);
    g_mappings = std::move(normalised);
}

std::vector<std::string> MappedFolders()
{
    std::lock_guard<std::mutex> lock(g_mapMutex);
    std::vector<std::string> folders;
    for (const PathMapping& m : g_mappings)
        folders.push_back(m.second);
    return folders;
}

std::string ToNativePath(const std::string& name)
{
    std::string s = Slashes(name);
    bool unc = s.size() >= 2 && s[0] == '/' && s[1] == '/';
    bool drive = s.size() >= 2 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
    if (!unc && !drive)
        return Collapse(s, false);

    s = Collapse(s, true);
    std::lock_guard<std::mutex> lock(g_mapMutex);
    if (drive)
    {
        // Matches the first two characters without case; e.g. c:\data\x with "C:" mapped to
        // "/srv/c" gives "/srv/c/data/x".
        for (const PathMapping& m : g_mappings)
            if (EqualNoCase(m.first, s.substr(0, 2)))
                return JoinFolder(m.second, s.substr(2));
        return std::string();
    }
    // UNC: the prefix is "//server/share"; the longest matching mapping wins.
    const PathMapping* best = nullptr;
    for (const PathMapping& m : g_mappings)
    {
        const std::string& p = m.first;
        // Only UNC prefixes longer than "//" are considered, and only when the name is at least as
        // long.
        if (p.size() < 3 || p[0] != '/' || p[1] != '/' || s.size() < p.size())
            continue;
        if (!EqualNoCase(p, s.substr(0, p.size())))
            continue;
        // The prefix must end at a separator, so "//srv/share" does not match "//srv/shares/x".
        if (s.size() > p.size() && s[p.size()] != '/')
            continue;
        if (!best || p.size() > best->first.size())
            best = &m;
    }
    if (!best)
        return std::string();
    return JoinFolder(best->second, s.substr(best->first.size()));
}
} // namespace fsys
