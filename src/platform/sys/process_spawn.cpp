#include "platform/sys/process_spawn.h"

#include <cerrno>
#include <mutex>
#include <set>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace sys
{
namespace
{
std::mutex g_childrenMutex;
std::set<pid_t> g_children;
} // namespace

int SpawnNoWait(const std::string& path, const std::vector<std::string>& args, int* pid)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child starts with default signal handling and an empty mask, whatever
    // the server has set for itself.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // Nothing but stdin, stdout and stderr reaches the child, also descriptors
    // that outside libraries (media device providers) opened without close-on-exec.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t child = 0;
    int rc = ::posix_spawn(&child, path.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        return rc;
    {
        std::lock_guard<std::mutex> lock(g_childrenMutex);
        g_children.insert(child);
    }
    *pid = static_cast<int>(child);
    return 0;
}

int ReapSpawnedChildren()
{
    std::lock_guard<std::mutex> lock(g_childrenMutex);
    int reaped = 0;
    for (auto it = g_children.begin(); it != g_children.end();)
    {
        int status = 0;
        pid_t r = ::waitpid(*it, &status, WNOHANG);
        if (r == *it || (r < 0 && errno == ECHILD))
        {
            it = g_children.erase(it);
            reaped += r > 0;
        }
        else
            ++it;
    }
    return reaped;
}

int SpawnedChildrenRunning()
{
    std::lock_guard<std::mutex> lock(g_childrenMutex);
    return static_cast<int>(g_children.size());
}
} // namespace sys
