#include "files/ftp_name.h"

#include "common/password_mask.h"
#include "platform/sys/str_format.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace
{
// The prefix must be written in lower case, because only s is lowered; so "FTP:x" matches "ftp:".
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

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// Every "|ID|PASSWORD|" group dropped; a lone '|' holds no password and stays.
std::string WithoutCredentialGroups(const std::string& name)
{
    std::string out;
    size_t pos = 0;
    for (;;)
    {
        // Trace for "a/|u|p|/b": first is 2, second 4 and third 6, so out gets "a/" and pos
        // becomes 7. That is a '/', so out's '/' is popped, and the final append gives "a/b".
        const size_t first = name.find('|', pos);
        const size_t second = first == std::string::npos ? first : name.find('|', first + 1);
        // With fewer than two '|' left, the rest is kept as it stands. A second '|' without a
        // third drops everything from the first '|' on.
        if (second == std::string::npos)
            return out.append(name, pos, std::string::npos);
        out.append(name, pos, first - pos);
        const size_t third = name.find('|', second + 1);
        if (third == std::string::npos)
            return out;
        pos = third + 1;
        if (!out.empty() && IsSeparator(out.back()) && pos < name.size() && IsSeparator(name[pos]))
            out.pop_back();
    }
}

// Where the name's authority begins: behind "scheme:" (two characters or
// more, so no drive letter) and two separators, or behind two separators at
// the start; npos for none.
size_t AuthorityStart(const std::string& name)
{
    // Two leading separators, as in "//host/x", give 2.
    if (name.size() >= 2 && IsSeparator(name[0]) && IsSeparator(name[1]))
        return 2;
    size_t colon = 0;
    while (colon < name.size() && (std::isalnum(static_cast<unsigned char>(name[colon])) ||
                                   name[colon] == '+' || name[colon] == '.' || name[colon] == '-'))
        ++colon;
    if (colon >= 2 && colon + 2 < name.size() && name[colon] == ':' && IsSeparator(name[colon + 1]) &&
        IsSeparator(name[colon + 2]) && std::isalpha(static_cast<unsigned char>(name[0])))
        return colon + 3;
    return std::string::npos;
}

// The name without the user info of its authority.
std::string WithoutUserInfo(std::string name)
{
    const size_t start = AuthorityStart(name);
    if (start == std::string::npos)
        return name;
    const size_t end = std::min(name.find_first_of("/\\", start), name.size());
    size_t at = end > start ? name.rfind('@', end - 1) : std::string::npos;
    if (at == std::string::npos || at < start)
    {
        // "user:pass/word@host": a first part that is no "host:port".
        const size_t colon = name.find(':', start);
        if (colon >= end || (colon + 1 < end && name.find_first_not_of("0123456789", colon + 1) >= end))
            return name;
        size_t limit = end;
        while (limit + 1 < name.size() && !(IsSeparator(name[limit]) && IsSeparator(name[limit + 1])))
            ++limit;
        at = name.rfind('@', limit);
        if (at == std::string::npos || at < end)
            return name;
    }
    return name.erase(start, at + 1 - start);
}
} // namespace

std::string WithoutCredentials(const std::string& name)
{
    return WithoutUserInfo(WithoutCredentialGroups(name));
}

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
    // Fewer than three '|' fail before the name, id or password changes.
    if (third == std::string::npos)
    {
        if (error)
            *error = StrFormat("Improperly formatted path: %s Should be PATH|ID|PASSWORD|.", MaskName(name).c_str());
        return false;
    }
    // Only the first three '|' count; any later '|' stays in the name.
    id = name.substr(first + 1, second - first - 1);
    password = name.substr(second + 1, third - second - 1);
    std::string s = name;
    // Backslashes become '/' before the join, so a group between "\" and "/" still leaves a single
    // separator. IsURL then sets the separators for the name's kind, and only that rewrite is
    // used.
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
    // Each prefix needs at least one character after it, so "ftp:" alone is no URL.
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
    // Unlike IsURL, this check is case sensitive.
    return name.size() > 4 && name.compare(0, 4, "ftp:") == 0;
}

bool IsSafeFtpArgument(const std::string& text)
{
    // The explicit length 3 keeps the NUL in the search set; the literal alone would end the set
    // before it.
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
        // At most five digits reach strtol, so the value cannot overflow; 0 and values above 65535
        // fail. ":8021" gives 8021, while a bare ":" fails.
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
            return false;
        long value = std::strtol(port.c_str(), nullptr, 10);
        if (value < 1 || value > 65535)
            return false;
        parsed.nPort = static_cast<uint16_t>(value);
    }
    // The CR/LF/NUL test covers the whole name, path included.
    if (parsed.strServer.empty() || !IsSafeFtpArgument(name))
        return false;
    // A name without a path gets the root "/".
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
    // Both separator kinds are cut in turn, so "a/b\c" and "a\b/c" both give "c"; "dir/sub/\r"
    // gives "sub".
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
    // '/' is the separator when any '/' appears; otherwise '\' is.
    char sep = p.find('/') != std::string::npos ? '/' : '\\';
    if (p.empty() || p.back() != sep)
        p.push_back(sep);
    size_t start = 0;
    // Scanning starts behind the first colon and one separator after it. So "C:\a\b" calls make
    // for "C:\a" and "C:\a\b" but not for "C:".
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
