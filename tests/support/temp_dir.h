// A private temporary folder removed with everything in it when the object goes.
#pragma once

#include <string>
#include <vector>

namespace testsupport
{
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_strPath; }
    // Joins a relative name to the folder.
    std::string operator/(const std::string& name) const { return m_strPath + "/" + name; }

private:
    std::string m_strPath;
};

// Whole-file helpers for fixtures.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
// Every file right in the folder (hidden ones left out), joined in no set
// order; "" when the folder is missing.
std::string ReadFilesIn(const std::string& folder);
// The files anywhere below the folder whose content holds the text, by their
// paths relative to the folder, sorted.
std::vector<std::string> FilesHolding(const std::string& folder, const std::string& text);
} // namespace testsupport
