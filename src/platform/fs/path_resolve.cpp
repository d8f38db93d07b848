/*
 * Turns a name into the absolute Linux path it really leads to and checks such paths against
 * folders. ResolvedPath maps the name through ToNativePath and starts a relative result at the
 * working folder. It then walks the path one component at a time, calling realpath on each
 * existing prefix so symbolic links resolve as the kernel would. At the first missing component,
 * Normalise joins the rest by text alone. IsInsideFolder resolves the folder the same way and
 * compares prefixes.
 */
#include "platform/fs/path_resolve.h"

#include "platform/fs/path_map.h"
#include "platform/sys/process_info.h"

#include <climits>
#include <cstdlib>
#include <vector>

namespace fsys
{
namespace
{
// "/a/./b/../c" becomes "/a/c"; ".." above the root stays at the root.
std::string Normalise(const std::string& absolute)
{
    std::vector<std::string> parts;
    size_t pos = 0;
    // The loop runs up to size() inclusive so that the last component, after the final "/", is
    // read. Empty parts from "//" or a trailing "/" are dropped.
    while (pos <= absolute.size())
    {
        size_t end = absolute.find('/', pos);
        if (end == std::string::npos)
            end = absolute.size();
        std::string part = absolute.substr(pos, end - pos);
        if (part == "..")
        {
            if (!parts.empty())
                parts.pop_back();
        }
        else if (!part.empty() && part != ".")
            parts.push_back(part);
        pos = end + 1;
    }
    std::string out;
    for (const std::string& p : parts)
        out += "/" + p;
    return out.empty() ? "/" : out;
}

std::string RealPathOf(const std::string& path)
{
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return std::string();
    std::string out(real);
    std::free(real);
    return out;
}
} // namespace

std::string ResolvedPath(const std::string& name)
{
    std::string path = ToNativePath(name);
    if (path.empty())
        return std::string();
    if (path[0] != '/')
        path = sys::WorkingFolder() + "/" + path;
    // Component by component, as the kernel walks: a link is followed before
    // a ".." behind it applies (".." of a link leads to its target's parent).
    std::string resolved = "/";
    size_t pos = 1;
    while (pos <= path.size())
    {
        size_t end = path.find('/', pos);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
        {
            // ".." steps back one component of a path that is already resolved. From "/a", rfind
            // gives 0, so the result is "/", and "/" stays "/".
            const size_t slash = resolved.rfind('/');
            resolved = slash == 0 ? "/" : resolved.substr(0, slash);
            continue;
        }
        const std::string next = resolved == "/" ? "/" + part : resolved + "/" + part;
        std::string real = RealPathOf(next);
        // A failing realpath is taken to mean the path does not exist. For example, "/srv/x/../y"
        // with "/srv/x" missing becomes Normalise("/srv/x/../y") = "/srv/y", and no further links
        // are looked up.
        if (real.empty())
            // The part that does not exist yet, as written.
            return Normalise(next + (end < path.size() ? path.substr(end) : std::string()));
        resolved = real;
    }
    return resolved;
}

bool IsInsideFolder(const std::string& resolvedPath, const std::string& folder)
{
    if (resolvedPath.empty() || folder.empty())
        return false;
    std::string root = ResolvedPath(folder);
    if (root.empty())
        return false;
    if (resolvedPath == root)
        return true;
    // The trailing "/" keeps "/data2/f" from counting as inside "/data". A root of "/" already
    // ends in one.
    if (root.back() != '/')
        root += '/';
    return resolvedPath.compare(0, root.size(), root) == 0;
}
} // namespace fsys
