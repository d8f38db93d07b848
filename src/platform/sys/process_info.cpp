/*
 * Thin wrappers over getpid, geteuid and getcwd.
 */
#include "platform/sys/process_info.h"

#include <cstdlib>
#include <unistd.h>

namespace sys
{
int CurrentProcessId() { return static_cast<int>(::getpid()); }

long EffectiveUserId() { return static_cast<long>(::geteuid()); }

std::string WorkingFolder()
{
    // With a null buffer and size 0, glibc's getcwd allocates as much as the path needs; that
    // buffer must be released with free.
    char* p = ::getcwd(nullptr, 0);
    if (!p)
        return "";
    std::string s(p);
    std::free(p);
    return s;
}
} // namespace sys
