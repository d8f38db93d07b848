/*
 * Splits INI text into lines, each kept as a body plus its own ending, and answers lookups and
 * edits on that list. FindSection gives a section's line range, which Get, GetSection and Set scan
 * with ParseKeyLine. Set edits or inserts a single Line, and Text joins bodies and endings back,
 * so unedited lines come out byte for byte.
 */
#include "platform/ini/ini_text.h"
#include "platform/sys/str_trim.h"

#include <strings.h>

namespace ini
{
namespace
{
bool EqualNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// A section line: "[" as its first non-blank character; the name runs to the
// first "]" (or the end of the line) and is trimmed.
bool ParseSectionLine(const std::string& body, std::string& name)
{
    std::string t = TrimBlanks(body);
    if (t.empty() || t[0] != '[')
        return false;
    size_t close = t.find(']');
    // Without a "]" the name runs to the end of the line, so "[ Main" gives "Main". close is at
    // least 1, because t[0] is "[".
    name = TrimBlanks(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return true;
}

// A key line: not a comment, holds "=" after a non-empty name.
bool ParseKeyLine(const std::string& body, std::string& key, std::string& value)
{
    std::string t = TrimBlanks(body);
    if (t.empty() || t[0] == ';' || t[0] == '[')
        return false;
    size_t eq = t.find('=');
    if (eq == std::string::npos)
        return false;
    key = TrimBlanks(t.substr(0, eq));
    if (key.empty())
        return false;
    value = TrimBlanks(t.substr(eq + 1));
    // One pair of matching quotes is removed, so a value of a b in double quotes gives a b. A lone
    // quote character is too short to be stripped and stays as it is.
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        value = value.substr(1, value.size() - 2);
    return true;
}

bool HasLineBreakOrNul(const std::string& s)
{
    // The length 3 is needed because a string built from the literal alone would end at the NUL.
    return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}
} // namespace

bool IsStorableSection(const std::string& section)
{
    // The name ends at the first "]" when the line is read back, so a name holding one is refused.
    return !HasLineBreakOrNul(section) && section.find(']') == std::string::npos;
}

bool IsStorableKey(const std::string& key)
{
    // Each refusal matches a reading rule. The key ends at the first "=", and a trimmed name
    // starting with ";" or "[" would read back as a comment or a section line.
    return !HasLineBreakOrNul(key) && key.find('=') == std::string::npos && !TrimBlanks(key).empty() &&
           TrimBlanks(key)[0] != ';' && TrimBlanks(key)[0] != '[';
}

bool IsStorableValue(const std::string& value) { return !HasLineBreakOrNul(value); }

CIniText::CIniText(const std::string& text)
{
    size_t pos = 0;
    while (pos < text.size())
    {
        size_t nl = text.find('\n', pos);
        Line line;
        if (nl == std::string::npos)
        {
            line.strBody = text.substr(pos);
            pos = text.size();
        }
        else
        {
            size_t bodyEnd = nl;
            // A CR just before the LF goes into strEnd, so "a\r\nb" gives the lines ("a", "\r\n")
            // and ("b", "").
            if (bodyEnd > pos && text[bodyEnd - 1] == '\r')
                --bodyEnd;
            line.strBody = text.substr(pos, bodyEnd - pos);
            line.strEnd = text.substr(bodyEnd, nl + 1 - bodyEnd);
            pos = nl + 1;
        }
        m_lines.push_back(std::move(line));
    }
}

std::string CIniText::Text() const
{
    std::string out;
    for (const Line& l : m_lines)
        out += l.strBody + l.strEnd;
    return out;
}

std::string CIniText::LineEnd() const
{
    for (const Line& l : m_lines)
        if (!l.strEnd.empty())
            return l.strEnd;
    return "\n";
}

bool CIniText::FindSection(const std::string& section, size_t& first, size_t& last) const
{
    std::string want = TrimBlanks(section);
    std::string name;
    for (size_t i = 0; i < m_lines.size(); ++i)
    {
        if (!ParseSectionLine(m_lines[i].strBody, name) || !EqualNoCase(name, want))
            continue;
        first = i;
        last = i + 1;
        // The section ends at the next section line of any name, or at the end of the text.
        while (last < m_lines.size() && !ParseSectionLine(m_lines[last].strBody, name))
            ++last;
        return true;
    }
    return false;
}

bool CIniText::Get(const std::string& section, const std::string& key, std::string& value) const
{
    size_t first, last;
    if (!FindSection(section, first, last))
        return false;
    std::string want = TrimBlanks(key), k, v;
    for (size_t i = first + 1; i < last; ++i)
        if (ParseKeyLine(m_lines[i].strBody, k, v) && EqualNoCase(k, want))
        {
            value = v;
            return true;
        }
    return false;
}

std::vector<KeyValue> CIniText::GetSection(const std::string& section) const
{
    std::vector<KeyValue> out;
    size_t first, last;
    if (!FindSection(section, first, last))
        return out;
    std::string k, v;
    for (size_t i = first + 1; i < last; ++i)
    {
        if (!ParseKeyLine(m_lines[i].strBody, k, v))
            continue;
        bool seen = false;
        for (const KeyValue& kv : out)
            seen = seen || EqualNoCase(kv.first, k);
        if (!seen)
            out.emplace_back(k, v);
    }
    return out;
}

SetResult CIniText::Set(const std::string& section, const std::string& key, const std::string& value)
{
    if (!IsStorableSection(section) || !IsStorableKey(key) || !IsStorableValue(value))
        return SetResult::Refused;
    const std::string wantKey = TrimBlanks(key);
    // Lines are written in the form key=value. An existing "Key = v" with the same value is
    // therefore still rewritten, as "Key=v".
    const std::string body = wantKey + "=" + value;
    const std::string eol = LineEnd();

    size_t first, last;
    if (!FindSection(section, first, last))
    {
        // A last line without an ending gets one first, so the new lines do not join it. A blank
        // line then separates the new section from the text before it.
        if (!m_lines.empty() && m_lines.back().strEnd.empty())
            m_lines.back().strEnd = eol;
        if (!m_lines.empty())
            m_lines.push_back({"", eol});
        m_lines.push_back({"[" + TrimBlanks(section) + "]", eol});
        m_lines.push_back({body, eol});
        return SetResult::Changed;
    }

    std::string k, v;
    size_t insertAfter = first;
    for (size_t i = first + 1; i < last; ++i)
    {
        if (!ParseKeyLine(m_lines[i].strBody, k, v))
            continue;
        if (EqualNoCase(k, wantKey))
        {
            // Unchanged is returned only when the stored body is byte-equal, and that result lets
            // callers skip writing the file.
            if (m_lines[i].strBody == body)
                return SetResult::Unchanged;
            m_lines[i].strBody = body;
            if (m_lines[i].strEnd.empty() && i + 1 < m_lines.size())
                m_lines[i].strEnd = eol;
            return SetResult::Changed;
        }
        // Tracks the last key line, so a new key goes right after it and before any trailing blank
        // or comment lines. With no key in the section, it goes right after the section line.
        insertAfter = i;
    }
    if (m_lines[insertAfter].strEnd.empty())
        m_lines[insertAfter].strEnd = eol;
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(insertAfter) + 1, Line{body, eol});
    return SetResult::Changed;
}
} // namespace ini
