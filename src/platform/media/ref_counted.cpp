/*
 * Process-wide count of live RefCounted objects, raised in each constructor and lowered in each
 * destructor.
 */
#include "platform/media/ref_counted.h"

namespace media
{
namespace
{
std::atomic<int64_t> g_nLive{0};
}

RefCounted::RefCounted() { ++g_nLive; }
RefCounted::~RefCounted() { --g_nLive; }
int64_t LiveObjectCount() { return g_nLive.load(); }
} // namespace media
