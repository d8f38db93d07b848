/*
 * Changes the process working folder when constructed and goes back to the saved one when
 * destroyed, ignoring errors there.
 */
#include "support/working_folder.h"

#include <filesystem>

namespace testsupport
{
WorkingFolder::WorkingFolder(const std::string& path) : m_strPrevious(std::filesystem::current_path().string())
{
    std::filesystem::current_path(path);
}

WorkingFolder::~WorkingFolder()
{
    std::error_code ec;
    std::filesystem::current_path(m_strPrevious, ec);
}
} // namespace testsupport
