/*
 * Makes a uniquely named folder under TMPDIR, or under /tmp when that is unset or empty, and
 * removes it with its contents on destruction. It also offers whole-file read and write helpers
 * and two folder scans built on them.
 */
#include "support/temp_dir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport
{
TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/cardovelline-test-XXXXXX";
    // mkdtemp replaces XXXXXX in place and creates the folder with owner-only access, so tmpl
    // becomes the path.
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    m_strPath = tmpl;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(m_strPath, ec);
}

std::string ReadFile(const std::string& path)
{
    // A missing file gives an empty string rather than an error.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string ReadFilesIn(const std::string& folder)
{
    std::string text;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.path().filename().string()[0] != '.')
            text += ReadFile(e.path().string());
    return text;
}

std::vector<std::string> FilesHolding(const std::string& folder, const std::string& text)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder, ec))
        if (e.is_regular_file() && ReadFile(e.path().string()).find(text) != std::string::npos)
            names.push_back(std::filesystem::relative(e.path(), folder).string());
    // A listing error ends the loop through ec and becomes an exception here, so a missing folder
    // throws, unlike ReadFilesIn.
    if (ec)
        throw std::runtime_error("cannot list " + folder + ": " + ec.message());
    std::sort(names.begin(), names.end());
    return names;
}
} // namespace testsupport
