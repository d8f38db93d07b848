#include "platform/sys/process_list.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

namespace sys
{
namespace
{
std::string ExecutableName(int pid)
{
    std::string link = "/proc/" + std::to_string(pid) + "/exe";
    std::string target(4096, '\0');
    ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    if (n <= 0)
        return "Unknown";
    target.resize(static_cast<size_t>(n));
    // An executable replaced or removed while it runs.
    const std::string deleted = " (deleted)";
    if (target.size() > deleted.size() && target.compare(target.size() - deleted.size(), deleted.size(), deleted) == 0)
        target.resize(target.size() - deleted.size());
    size_t slash = target.rfind('/');
    return slash == std::string::npos ? target : target.substr(slash + 1);
}
} // namespace

bool ListProcesses(std::vector<ProcessEntry>* list)
{
    list->clear();
    DIR* dir = ::opendir("/proc");
    if (!dir)
        return false;
    while (dirent* e = ::readdir(dir))
    {
        char* end = nullptr;
        long pid = std::strtol(e->d_name, &end, 10);
        if (*e->d_name == '\0' || *end != '\0' || pid <= 0)
            continue;
        list->push_back({static_cast<int>(pid), ExecutableName(static_cast<int>(pid))});
    }
    ::closedir(dir);
    std::sort(list->begin(), list->end(), [](const ProcessEntry& a, const ProcessEntry& b) { return a.nPid < b.nPid; });
    return true;
}

int TerminateProcess(int pid) { return ::kill(pid, SIGKILL) == 0 ? 0 : errno; }
} // namespace sys
