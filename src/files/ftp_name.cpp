#include "files/ftp_name.h"

#include "common/password_mask.h"
#include "platform/sys/str_format.h"

#include <cctype>
#include <cstdlib>

namespace
{
bool StartsNoCase(const std::string& s, const char* prefix)
{
    size_t n = std::char_traits<char>::length(prefix);
    if (s.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i])
            return false;
    return true;
}

void Replace(std::string& s, char from, char to)
{
    for (char& c : s)
        if (c == from)
            c = to;
}
} // namespace

std::string MaskName(const std::string& name)
{
    return MaskPasswords(name);
}

bool ParsePath(std::string& name, std::string& id, std::string& password, std::string* error)
{
    size_t first = name.find('|');
    if (first == std::string::npos)
    {
        id.clear();
        password.clear();
        return true;
    }
    size_t second = name.find('|', first + 1);
    size_t third = second == std::string::npos ? second : name.find('|', second + 1);
    if (third == std::string::npos)
    {
        if (error)
            *error = StrFormat("Improperly formatted path: %s Should be PATH|ID|PASSWORD|.", MaskName(name).c_str());
        return false;
    }
    id = name.substr(first + 1, second - first - 1);
    password = name.substr(second + 1, third - second - 1);
    std::string s = name;
    Replace(s, '\\', '/');
    std::string left = s.substr(0, first);
    std::string right = s.substr(third + 1);
    if (!left.empty() && left.back() == '/' && !right.empty() && right.front() == '/')
        left.pop_back();
    name = left + right;
    IsURL(name);
    return true;
}

bool IsURL(std::string& name)
{
    size_t n = name.size();
    bool url = (StartsNoCase(name, "ftp:") && n > 4) || (StartsNoCase(name, "http:") && n > 5) ||
               (StartsNoCase(name, "https:") && n > 6) || (StartsNoCase(name, "www.") && n > 4) ||
               (StartsNoCase(name, "//www.") && n >= 7);
    if (url)
        Replace(name, '\\', '/');
    else
        Replace(name, '/', '\\');
    return url;
}

bool IsFTP(const std::string& name)
{
    return name.size() > 4 && name.compare(0, 4, "ftp:") == 0;
}

bool IsSafeFtpArgument(const std::string& text)
{
    return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

bool ParseFtpUrlParts(const std::string& name, FtpUrl* url)
{
    if (!StartsNoCase(name, "ftp://"))
        return false;
    size_t start = 6;
    size_t slash = name.find('/', start);
    std::string authority = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    size_t at = authority.rfind('@');
    if (at != std::string::npos)
        authority = authority.substr(at + 1);
    FtpUrl parsed;
    size_t colon = authority.find(':');
    parsed.strServer = authority.substr(0, colon);
    if (colon != std::string::npos)
    {
        std::string port = authority.substr(colon + 1);
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
            return false;
        long value = std::strtol(port.c_str(), nullptr, 10);
        if (value < 1 || value > 65535)
            return false;
        parsed.nPort = static_cast<uint16_t>(value);
    }
    if (parsed.strServer.empty() || !IsSafeFtpArgument(name))
        return false;
    parsed.strObject = slash == std::string::npos ? "/" : name.substr(slash);
    *url = parsed;
    return true;
}

std::string BareFileName(std::string name)
{
    if (!name.empty() && name.back() == '\r')
        name.pop_back();
    if (!name.empty() && (name.back() == '\\' || name.back() == '/'))
        name.pop_back();
    size_t sep = name.rfind('\\');
    if (sep != std::string::npos)
        name = name.substr(sep + 1);
    sep = name.rfind('/');
    if (sep != std::string::npos)
        name = name.substr(sep + 1);
    return name;
}

void ForEachFolderAlong(std::string p, const std::function<void(const std::string&)>& make)
{
    char sep = p.find('/') != std::string::npos ? '/' : '\\';
    if (p.empty() || p.back() != sep)
        p.push_back(sep);
    size_t start = 0;
    size_t colon = p.find(':');
    if (colon != std::string::npos)
    {
        start = colon + 1;
        if (start < p.size() && p[start] == sep)
            ++start;
    }
    // An FTP name's server is no folder: scanning starts on the server's path.
    if (IsFTP(p))
    {
        size_t slash = p.find('/', 6);
        start = slash == std::string::npos ? p.size() : slash + 1;
    }
    for (size_t i = start; i < p.size(); ++i)
        if (p[i] == sep && i > 0)
            make(p.substr(0, i));
}
