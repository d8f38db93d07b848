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
    path = Normalise(path);
    // The longest part that exists, with its links followed; the rest as written.
    std::string head = path;
    std::string tail;
    for (;;)
    {
        std::string real = RealPathOf(head);
        if (!real.empty())
            return Normalise(real + tail);
        const size_t slash = head.rfind('/');
        if (slash == std::string::npos || head == "/")
            return path;
        tail = head.substr(slash) + tail;
        head = slash == 0 ? "/" : head.substr(0, slash);
    }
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
    if (root.back() != '/')
        root += '/';
    return resolvedPath.compare(0, root.size(), root) == 0;
}
} // namespace fsys
