/*
 * Decides from environment variables whether Qt should draw offscreen; an empty variable counts as
 * unset.
 */
#include "platform/sys/headless.h"

#include <cstdlib>
#include <cstring>

namespace sys
{
namespace
{
bool IsSet(const char* name)
{
    const char* v = std::getenv(name);
    return v && *v;
}
} // namespace

bool UseOffscreenWhenHeadless()
{
    // An empty QT_QPA_PLATFORM is overwritten too, since the last argument 1 allows replacing it.
    if (!IsSet("QT_QPA_PLATFORM") && !IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return IsHeadless();
}

bool IsHeadless()
{
    const char* v = std::getenv("QT_QPA_PLATFORM");
    // Both offscreen and minimal count as headless.
    return v && (std::strcmp(v, "offscreen") == 0 || std::strcmp(v, "minimal") == 0);
}
} // namespace sys
