#include "common/password_mask.h"

#include <algorithm>
#include <cctype>

namespace
{
// Masks the credential groups of one field (text without ';' or line ends):
// the '|' characters are taken in threes, the password lying between the
// second and the third of each group; a group that lacks its third '|'
// ("|id|pw") hides everything after its second one.
std::string MaskGroups(const std::string& field)
{
    std::string out;
    size_t pos = 0;
    while (pos < field.size())
    {
        size_t first = field.find('|', pos);
        size_t second = first == std::string::npos ? first : field.find('|', first + 1);
        if (second == std::string::npos)
        {
            out.append(field, pos, std::string::npos);
            break;
        }
        size_t third = field.find('|', second + 1);
        out.append(field, pos, second + 1 - pos);
        size_t end = third == std::string::npos ? field.size() : third;
        if (end > second + 1)
            out.append("****");
        if (third == std::string::npos)
            break;
        out.push_back('|');
        pos = third + 1;
    }
    return out;
}

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Where the next authority ("//" or "\\\\") at or after from begins, or npos.
size_t NextAuthority(const std::string& field, size_t from)
{
    for (size_t i = from; i + 1 < field.size(); ++i)
        if (IsSeparator(field[i]) && field[i + 1] == field[i])
            return i;
    return std::string::npos;
}

// Replaces the text strictly between colon and at with "****" when there is
// any; returns where scanning goes on.
size_t MaskBetween(std::string& field, size_t colon, size_t at)
{
    if (at <= colon + 1)
        return at + 1;
    field.replace(colon + 1, at - colon - 1, "****");
    return colon + 1 + 4 + 1;
}

// Masks a password that holds a separator ("//user:pass/word@host", also
// with backslashes, behind a scheme or inside a longer path): when an
// authority's first part holds a ':' but no '@', the password runs from that
// ':' to the last '@' before the next blank or the next authority. A first
// part "host:digits" is a host and a port. (User info without a separator in
// it is the next function's.)
void MaskPasswordsHoldingSeparators(std::string& field)
{
    size_t pos = 0;
    while ((pos = NextAuthority(field, pos)) != std::string::npos)
    {
        size_t user = pos + 2;
        while (user < field.size() && IsSeparator(field[user]))
            ++user;
        pos = user;
        const size_t colon = field.find_first_of(":/\\@ \t", user);
        if (colon == std::string::npos || field[colon] != ':')
            continue;
        const size_t end = field.find_first_of("/\\@ \t", colon);
        if (end == std::string::npos || field[end] == '@' || IsBlank(field[end]))
            continue;
        bool port = end > colon + 1;
        for (size_t i = colon + 1; i < end; ++i)
            port = port && std::isdigit(static_cast<unsigned char>(field[i]));
        if (port)
            continue;
        const size_t limit = std::min(field.find_first_of(" \t", end), NextAuthority(field, end));
        const size_t at = field.rfind('@', limit == std::string::npos ? std::string::npos : limit - 1);
        if (at != std::string::npos && at > end)
            pos = MaskBetween(field, colon, at);
    }
}

// Masks every "user:password@" that stands between two separators or blanks
// (a path's part, a word): the text from its first ':' to its last '@'. So
// user info is found whatever stands before it: a name appended to another
// path, a '=', nothing.
void MaskUserInfoParts(std::string& field)
{
    for (size_t start = 0; start < field.size();)
    {
        size_t end = field.find_first_of("/\\ \t", start);
        if (end == std::string::npos)
            end = field.size();
        const size_t colon = field.find(':', start);
        const size_t at = end > start ? field.rfind('@', end - 1) : std::string::npos;
        if (at != std::string::npos && at >= start && colon < at)
        {
            // The part shrinks or grows by the mask: its end moves along.
            const size_t next = MaskBetween(field, colon, at);
            end = field.find_first_of("/\\ \t", next);
            if (end == std::string::npos)
                end = field.size();
        }
        start = end + 1;
    }
}

std::string MaskUrlPasswords(std::string field)
{
    MaskPasswordsHoldingSeparators(field);
    MaskUserInfoParts(field);
    return field;
}
} // namespace

std::string MaskPasswords(const std::string& text)
{
    // Each field is masked on its own, so one malformed name cannot shift
    // the groups of the next.
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos <= text.size())
    {
        size_t end = text.find_first_of(";\r\n", pos);
        size_t stop = end == std::string::npos ? text.size() : end;
        out += MaskUrlPasswords(MaskGroups(text.substr(pos, stop - pos)));
        if (end == std::string::npos)
            break;
        out.push_back(text[end]);
        pos = end + 1;
    }
    return out;
}
