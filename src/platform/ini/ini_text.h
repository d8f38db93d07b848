// An INI text held line by line, read and changed with the rules of the
// Windows private-profile functions: section and key names compare without
// case, the first section and the first key of a name win, values are trimmed
// of surrounding blanks and of one pair of enclosing quotes. A change touches
// only the one line it concerns; every other byte (comments, blank lines,
// unrelated lines, CR LF endings) stays as it was.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ini
{
using KeyValue = std::pair<std::string, std::string>;

enum class SetResult
{
    Unchanged, // the text already held exactly this line
    Changed,
    Refused    // a name or value that cannot be stored on one line
};

class CIniText
{
public:
    explicit CIniText(const std::string& text = "");

    // The value of a key in the first section of that name; false when missing.
    bool Get(const std::string& section, const std::string& key, std::string& value) const;
    // Every key of the first section of that name, in file order (first of each name).
    std::vector<KeyValue> GetSection(const std::string& section) const;
    // Writes "key=value" into the first section of that name: replaces the first
    // line of the key, or adds the line after the section's last key, or adds the
    // section at the end of the text.
    SetResult Set(const std::string& section, const std::string& key, const std::string& value);

    std::string Text() const;

private:
    struct Line
    {
        std::string strBody; // without its line ending
        std::string strEnd;  // "\r\n", "\n" or "" for a last line without one
    };
    // Index range [first, last) of the lines of the first section of a name;
    // first is the section line itself. Returns false when there is none.
    bool FindSection(const std::string& section, size_t& first, size_t& last) const;
    std::string LineEnd() const;

    std::vector<Line> m_lines;
};

// Whether a name or value can be stored: no CR, LF or NUL (and no "]" in a
// section name, no "=" in a key name, no empty key name).
bool IsStorableSection(const std::string& section);
bool IsStorableKey(const std::string& key);
bool IsStorableValue(const std::string& value);
} // namespace ini
