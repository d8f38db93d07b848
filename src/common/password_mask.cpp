#include "common/password_mask.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

namespace
{
// The text being masked: which characters are passwords, and a working copy
// in which they read '*', so that each later reading sees them as masked.
class Masking
{
public:
    explicit Masking(const std::string& text) : m_text(text), m_work(text), m_hidden(text.size(), false) {}

    const std::string& Work() const { return m_work; }

    // Hides the characters strictly between open and close.
    void HideBetween(size_t open, size_t close)
    {
        for (size_t i = open + 1; i < close; ++i)
        {
            m_hidden[i] = true;
            m_work[i] = '*';
        }
    }

    // The text with each run of hidden characters given as "****".
    std::string Result() const
    {
        std::string out;
        out.reserve(m_text.size());
        for (size_t i = 0; i < m_text.size(); ++i)
        {
            if (!m_hidden[i])
                out.push_back(m_text[i]);
            else if (i == 0 || !m_hidden[i - 1])
                out.append("****");
        }
        return out;
    }

private:
    const std::string& m_text;
    std::string m_work;
    std::vector<bool> m_hidden;
};

// A range [begin, end) of the working copy, read on its own.
struct Range
{
    Masking& masking;
    size_t begin;
    size_t end;

    std::string_view Text() const { return std::string_view(masking.Work()).substr(begin, end - begin); }
    void HideBetween(size_t open, size_t close) { masking.HideBetween(begin + open, begin + close); }
};

// Calls read for each part of the range between two of the separators.
template <class Read> void ForEachPart(const Range& range, const char* separators, Read read)
{
    const std::string_view text = range.Text();
    for (size_t start = 0; start <= text.size();)
    {
        const size_t stop = std::min(text.find_first_of(separators, start), text.size());
        read(Range{range.masking, range.begin + start, range.begin + stop});
        start = stop + 1;
    }
}

// Hides the credential groups of a range: the '|' characters are taken in
// threes, the password lying between the second and the third of each group;
// a group that lacks its third '|' ("|id|pw") hides what follows its second
// one up to the next ';' or the range's end.
void HideGroups(Range range)
{
    const std::string_view text = range.Text();
    for (size_t pos = 0;;)
    {
        const size_t first = text.find('|', pos);
        const size_t second = first == std::string_view::npos ? first : text.find('|', first + 1);
        if (second == std::string_view::npos)
            return;
        const size_t third = text.find('|', second + 1);
        range.HideBetween(second, third != std::string_view::npos
                                      ? third
                                      : std::min(text.find(';', second + 1), text.size()));
        if (third == std::string_view::npos)
            return;
        pos = third + 1;
    }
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
size_t NextAuthority(std::string_view text, size_t from)
{
    for (size_t i = from; i + 1 < text.size(); ++i)
        if (IsSeparator(text[i]) && text[i + 1] == text[i])
            return i;
    return std::string_view::npos;
}

// Where the user info of the authority at pos begins (past all its separators).
size_t UserOf(std::string_view text, size_t pos)
{
    size_t user = pos + 2;
    while (user < text.size() && IsSeparator(text[user]))
        ++user;
    return user;
}

// Whether the text strictly between colon and end is a port number.
bool IsPort(std::string_view text, size_t colon, size_t end)
{
    bool port = end > colon + 1;
    for (size_t i = colon + 1; i < end; ++i)
        port = port && std::isdigit(static_cast<unsigned char>(text[i]));
    return port;
}

// Where a password that holds the separator at separator ends: at the last
// '@' after it and before the next blank or the next authority; npos when
// there is none.
size_t EndOfPasswordHoldingSeparators(std::string_view text, size_t separator)
{
    const size_t limit = std::min(text.find_first_of(" \t", separator), NextAuthority(text, separator));
    const size_t at = text.rfind('@', limit == std::string_view::npos ? limit : limit - 1);
    return at != std::string_view::npos && at > separator ? at : std::string_view::npos;
}

// Hides the password of the user info after each authority ("//user:" or
// "\\\\user:", behind a scheme or inside a longer path): from the ':' to the
// last '@' before the next separator or blank; when a separator comes first
// (a password holding one, "//user:pass/word@host"), to the last '@' before
// the next blank or the next authority. A first part "host:digits" is a host
// and a port. The user name ends at a ';' (it stands in the authority's own
// parameter); the password, in a range that holds a ';', may reach past it.
void HideAuthorityPasswords(Range range)
{
    const std::string_view text = range.Text();
    size_t pos = 0;
    while ((pos = NextAuthority(text, pos)) != std::string_view::npos)
    {
        pos = UserOf(text, pos);
        const size_t colon = text.find_first_of(":/\\@ \t;", pos);
        if (colon == std::string_view::npos || text[colon] != ':')
            continue;
        const size_t stop = text.find_first_of("/\\ \t", colon);
        size_t at = text.rfind('@', stop == std::string_view::npos ? stop : stop - 1);
        if (at == std::string_view::npos || at < colon)
            at = stop == std::string_view::npos || IsBlank(text[stop]) || IsPort(text, colon, stop)
                     ? std::string_view::npos
                     : EndOfPasswordHoldingSeparators(text, stop);
        if (at != std::string_view::npos)
        {
            range.HideBetween(colon, at);
            pos = at + 1;
        }
    }
}

// Hides the "user:password@" of a part that stands between two separators or
// blanks (a path's part, a word): the text from its first ':' to its last
// '@'. So user info is found whatever stands before it: a name appended to
// another path, a '=', nothing.
void HideUserInfoOfPart(Range part)
{
    const std::string_view text = part.Text();
    const size_t colon = text.find(':');
    const size_t at = text.rfind('@');
    if (at != std::string_view::npos && colon < at)
        part.HideBetween(colon, at);
}

// Masks one line. A ';' ends each Key=Value; parameter of a command line, but
// is text in a name from the settings file or a path, where a password may
// hold one; a line does not say which it is. So it is read both ways, and
// what either reading takes for a password is hidden: per parameter, and as
// a whole. The two readings differ only where a ';' falls inside a group or
// user info; where they pair the '|' differently (a malformed parameter
// before a sound one, a ';' inside a group), both pairings are masked.
void MaskLine(Range line)
{
    ForEachPart(line, ";", HideGroups);
    HideGroups(line);
    ForEachPart(line, ";",
                [](const Range& parameter)
                {
                    HideAuthorityPasswords(parameter);
                    ForEachPart(parameter, "/\\ \t", HideUserInfoOfPart);
                });
    HideAuthorityPasswords(line);
}
} // namespace

std::string MaskPasswords(const std::string& text)
{
    Masking masking(text);
    ForEachPart(Range{masking, 0, text.size()}, "\r\n", MaskLine);
    return masking.Result();
}
