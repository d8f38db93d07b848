// A private temporary folder removed with everything in it when the object goes.
#pragma once

#include <string>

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
} // namespace testsupport
