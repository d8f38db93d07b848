/*
 * Keeps every open this process has registered, under one mutex and keyed by a growing id.
 * RegisterOpen refuses a new open when any held open of the same device and inode conflicts with
 * it. UnregisterOpen drops the record, so later opens are judged without it.
 */
#include "platform/fs/share_registry.h"

#include "platform/fs/file.h"

#include <map>
#include <mutex>
#include <utility>

namespace fsys
{
namespace
{
struct OpenRecord
{
    dev_t dev;
    ino_t ino;
    bool bRead;
    bool bWrite;
    bool bDenyRead;
    bool bDenyWrite;
};

std::mutex g_mutex;
std::map<uint64_t, OpenRecord> g_opens;
uint64_t g_nextId = 1;

OpenRecord Describe(dev_t dev, ino_t ino, unsigned flags)
{
    OpenRecord r{dev, ino, false, false, false, false};
    // The low two bits carry the access mode and bits 0x70 carry the share mode; both are compared
    // with the named constants of file.h.
    unsigned access = flags & 3;
    r.bRead = access == modeRead || access == modeReadWrite;
    r.bWrite = access == modeWrite || access == modeReadWrite;
    switch (flags & 0x70)
    {
    case shareDenyNone:
        break;
    case shareDenyRead:
        r.bDenyRead = true;
        break;
    case shareDenyWrite:
        r.bDenyWrite = true;
        break;
    default: // compatibility and exclusive modes share nothing
        r.bDenyRead = r.bDenyWrite = true;
        break;
    }
    return r;
}

bool Conflicts(const OpenRecord& a, const OpenRecord& b)
{
    // The check runs both ways: each side's access is tested against the other side's denials.
    return (a.bRead && b.bDenyRead) || (a.bWrite && b.bDenyWrite) || (b.bRead && a.bDenyRead) ||
           (b.bWrite && a.bDenyWrite);
}
} // namespace

uint64_t RegisterOpen(dev_t dev, ino_t ino, unsigned flags)
{
    OpenRecord wanted = Describe(dev, ino, flags);
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const auto& [id, held] : g_opens)
        if (held.dev == dev && held.ino == ino && Conflicts(wanted, held))
            return 0;
    // Ids start at 1, so 0 never names an open and can signal a refusal.
    uint64_t id = g_nextId++;
    g_opens.emplace(id, wanted);
    return id;
}

void UnregisterOpen(uint64_t id)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_opens.erase(id);
}
} // namespace fsys
