/*
 * Hands every caller the same recursive mutex, built on first use.
 */
#include "platform/sys/global_lock.h"

namespace sys
{
std::recursive_mutex& GlobalLock()
{
    static std::recursive_mutex lock;
    return lock;
}
} // namespace sys
