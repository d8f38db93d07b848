#include "core/tag_file.h"

#include "platform/fs/file.h"
#include "platform/sys/str_trim.h"

namespace
{
std::string LowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Drops the innermost "<name>" of a path; a path of one part (or less) becomes empty.
void CloseInnermost(std::string& path)
{
    if (path.size() < 2)
    {
        path.clear();
        return;
    }
    path.pop_back();
    const size_t open = path.rfind('<');
    if (open == std::string::npos || open == 0)
        path.clear();
    else
        path.erase(open);
}
} // namespace

void ParseTagText(const std::string& text, TagMap& map)
{
    std::string path;
    size_t pos = 0;
    while (pos < text.size())
    {
        const size_t open = text.find('<', pos);
        const size_t close = text.find('>', pos);
        if (open == std::string::npos || close == std::string::npos)
            break;
        // A ">" in front of the "<" gives an empty tag text; the position
        // still moves behind that ">".
        const std::string tag =
            close > open ? LowerAscii(text.substr(open + 1, close - open - 1)) : std::string();
        pos = close + 1;
        if (tag.empty())
            continue;
        if (tag[0] == '/')
        {
            CloseInnermost(path);
            continue;
        }
        path += "<" + tag + ">";
        const size_t next = text.find('<', pos);
        if (next == std::string::npos)
            break;
        const std::string value = TrimLeadingBlanks(text.substr(pos, next - pos));
        if (!value.empty())
        {
            map[path] = value;
            pos = next;
        }
    }
}

bool ReadTagFile(std::string path, TagMap& map)
{
    map.clear();
    fsys::File file;
    if (!file.Open(path, fsys::modeRead | fsys::shareDenyNone))
        return false;
    const int64_t length = file.GetLength();
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    const int64_t got = text.empty() ? 0 : file.Read(text.data(), static_cast<int64_t>(text.size()));
    file.Close();
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    // The text ends at its first zero byte, as the file's reading buffer did.
    if (const size_t zero = text.find('\0'); zero != std::string::npos)
        text.resize(zero);
    ParseTagText(text, map);
    return true;
}
