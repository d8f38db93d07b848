// Makes a folder the process's working folder for the lifetime of the object
// and restores the previous one afterwards.
#pragma once

#include <string>

namespace testsupport
{
class WorkingFolder
{
public:
    explicit WorkingFolder(const std::string& path);
    ~WorkingFolder();
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::string m_strPrevious;
};
} // namespace testsupport
