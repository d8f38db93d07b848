#include "common/password_mask.h"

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

// Masks the password of every "scheme://user:password@host" in one field
// (also with backslashes, "ftp:\\user:password@host"): the text from the
// user's ':' to the last '@' before the next blank. A ':' followed by digits
// and a separator is a port, not a password.
std::string MaskUrlPasswords(std::string field)
{
    for (size_t scheme = field.find(':'); scheme != std::string::npos; scheme = field.find(':', scheme + 1))
    {
        if (scheme + 2 >= field.size() || (field.compare(scheme + 1, 2, "//") != 0 &&
                                           field.compare(scheme + 1, 2, "\\\\") != 0))
            continue;
        size_t user = scheme + 3;
        size_t colon = field.find_first_of(":/\\@", user);
        if (colon == std::string::npos || field[colon] != ':')
            continue;
        size_t blank = field.find_first_of(" \t", colon);
        size_t at = field.rfind('@', blank == std::string::npos ? std::string::npos : blank - 1);
        if (at == std::string::npos || at < colon)
            continue;
        size_t digits = colon + 1;
        while (digits < at && std::isdigit(static_cast<unsigned char>(field[digits])))
            ++digits;
        if (digits > colon + 1 && (field[digits] == '/' || field[digits] == '\\'))
            continue;
        field.replace(colon + 1, at - colon - 1, "****");
        scheme = colon;
    }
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
