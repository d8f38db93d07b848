/*
 * Builds a snapshot of processes by walking the numeric entries of /proc. For each, it reads the
 * executable link, the comm name (and cmdline when that name may be cut) and the Uid line of
 * status. A file that cannot be read leaves its part of the entry at the default, so a process
 * that ends mid-walk still appears with its pid. The list is sorted afterwards because readdir
 * gives no order.
 */
#include "platform/sys/process_list.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace sys
{
namespace
{
// The system keeps a process's shown name to 15 characters.
constexpr size_t kShownNameLength = 15;

std::string BaseName(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A small /proc file whole; "" when it cannot be read.
std::string ReadProcFile(const std::string& path)
{
    // O_CLOEXEC keeps this descriptor out of any child started while it is open.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::string();
    std::string text;
    char buffer[4096];
    for (;;)
    {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // The cap is checked before appending, so the text can end up to one buffer past 64 KiB.
        if (n <= 0 || text.size() > 65536)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return text;
}

std::string ExecutableName(const std::string& proc)
{
    std::string target(4096, '\0');
    // readlink adds no terminating zero and cuts a longer target to the 4096 bytes given; n is the
    // length stored.
    ssize_t n = ::readlink((proc + "/exe").c_str(), target.data(), target.size());
    if (n <= 0)
        return std::string();
    target.resize(static_cast<size_t>(n));
    // An executable replaced or removed while it runs.
    const std::string deleted = " (deleted)";
    // For example, "/usr/bin/app (deleted)" becomes "/usr/bin/app", whose base name is "app".
    if (target.size() > deleted.size() && target.compare(target.size() - deleted.size(), deleted.size(), deleted) == 0)
        target.resize(target.size() - deleted.size());
    return BaseName(target);
}

void ReadUids(const std::string& proc, ProcessEntry* entry)
{
    const std::string status = ReadProcFile(proc + "/status");
    // The leading newline keeps a match inside another line out; the 5 skips "\nUid:", and the
    // first two numbers are the real and effective ids.
    size_t pos = status.find("\nUid:");
    if (pos == std::string::npos)
        return;
    long real = -1, effective = -1;
    if (std::sscanf(status.c_str() + pos + 5, "%ld %ld", &real, &effective) == 2)
    {
        entry->nRealUid = real;
        entry->nEffectiveUid = effective;
    }
}

void ReadNames(const std::string& proc, ProcessEntry* entry)
{
    const std::string exe = ExecutableName(proc);
    if (exe.empty())
        return;
    entry->saNames.push_back(exe);
    std::string shown = ReadProcFile(proc + "/comm");
    if (!shown.empty() && shown.back() == '\n')
        shown.pop_back();
    // A shown name equal to the executable's name is not stored twice.
    if (shown.empty() || shown == exe)
        return;
    // For example, shown "long-script-nam" with the argument "/opt/long-script-name.sh" becomes
    // "long-script-name.sh".
    if (shown.size() == kShownNameLength)
    {
        // Cut: the start argument it was cut from (the script for a script).
        const std::string cmdline = ReadProcFile(proc + "/cmdline");
        for (size_t pos = 0; pos < cmdline.size();)
        {
            size_t end = cmdline.find('\0', pos);
            if (end == std::string::npos)
                end = cmdline.size();
            const std::string arg = BaseName(cmdline.substr(pos, end - pos));
            if (arg.size() > kShownNameLength && arg.compare(0, kShownNameLength, shown) == 0)
            {
                shown = arg;
                break;
            }
            pos = end + 1;
        }
    }
    entry->saNames.push_back(shown);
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
        // Only names that parse wholly as a positive number are taken, so ".", ".." and "self" are
        // skipped.
        if (*e->d_name == '\0' || *end != '\0' || pid <= 0)
            continue;
        ProcessEntry entry;
        entry.nPid = static_cast<int>(pid);
        const std::string proc = std::string("/proc/") + e->d_name;
        ReadNames(proc, &entry);
        ReadUids(proc, &entry);
        list->push_back(std::move(entry));
    }
    ::closedir(dir);
    std::sort(list->begin(), list->end(), [](const ProcessEntry& a, const ProcessEntry& b) { return a.nPid < b.nPid; });
    return true;
}

// errno is read right after kill fails, before another call can change it.
int TerminateProcess(int pid) { return ::kill(pid, SIGKILL) == 0 ? 0 : errno; }
} // namespace sys
