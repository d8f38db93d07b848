/*
 * Lends logged-on Internet-FTP connections from a fixed array of slots guarded by one mutex. A
 * slot is held while its nUseCount is nonzero, and AcquireFtpConnection marks a slot held before
 * logging on a new connection outside the lock, so other threads can take and give back other
 * slots meanwhile. FtpConnectionOf, ReleaseFtpConnection and DropFtpConnection act only on held
 * slots, so an out-of-range or already released index gives null or does nothing. Connections
 * taken out of a slot are destroyed after the lock is released, except in CloseIdleFtpConnections.
 */
#include "files/ftp_connection_cache.h"

#include <memory>
#include <mutex>

namespace
{
struct Slot
{
    std::string strServer; // empty: the slot is empty
    uint16_t nPort = 0;
    std::string strUser;
    std::string strPassword;
    std::unique_ptr<net::InternetFtpConnection> connection;
    // Set only to 0 (idle) or 1 (held), never counted up.
    int nUseCount = 0;

    bool Matches(const std::string& server, uint16_t port, const std::string& user,
                 const std::string& password) const
    {
        return strServer == server && nPort == port && strUser == user && strPassword == password;
    }
    void Clear()
    {
        strServer.clear();
        nPort = 0;
        strUser.clear();
        strPassword.clear();
        connection.reset();
    }
};

std::mutex g_mutex;
Slot g_slots[kFtpConnectionSlots];

// Null for an index outside the array or for a slot nobody holds, so a stale index or the -1 of a
// failed acquire is ignored.
Slot* Held(int slot)
{
    if (slot < 0 || slot >= kFtpConnectionSlots || g_slots[slot].nUseCount == 0)
        return nullptr;
    return &g_slots[slot];
}
} // namespace

int AcquireFtpConnection(const std::string& server, uint16_t port, const std::string& user,
                         const std::string& password, int timeoutMs, std::string* error)
{
    int index = -1;
    std::unique_ptr<net::InternetFtpConnection> old;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // First choice: an idle slot already connected with the same four values is handed over at
        // once, with no new logon.
        for (int i = 0; i < kFtpConnectionSlots && index < 0; ++i)
            if (g_slots[i].nUseCount == 0 && g_slots[i].connection && g_slots[i].Matches(server, port, user, password))
            {
                g_slots[i].nUseCount = 1;
                return i;
            }
        // Next an idle slot without a server, and failing that the first idle slot, whose cached
        // connection is taken out to be closed.
        for (int i = 0; i < kFtpConnectionSlots && index < 0; ++i)
            if (g_slots[i].nUseCount == 0 && g_slots[i].strServer.empty())
                index = i;
        for (int i = 0; i < kFtpConnectionSlots && index < 0; ++i)
            if (g_slots[i].nUseCount == 0)
                index = i;
        if (index < 0)
        {
            if (error)
                *error = "Every FTP connection is in use.";
            return -1;
        }
        Slot& slot = g_slots[index];
        old = std::move(slot.connection);
        slot.Clear();
        slot.nUseCount = 1; // held while it connects, outside the lock
    }
    // The displaced connection is destroyed only after the lock is released, so its closing does
    // not hold up other callers.
    old.reset();
    auto connection = std::make_unique<net::InternetFtpConnection>();
    bool ok = connection->Connect(server, port, user, password, true, timeoutMs);
    // The error text and the server's last response, joined by a newline.
    if (!ok && error)
        *error = connection->LastErrorText() + "\n" + connection->LastResponse();
    std::lock_guard<std::mutex> lock(g_mutex);
    Slot& slot = g_slots[index];
    // After a failed logon the slot is emptied and made idle again, so a later acquire can take it
    // as an empty slot.
    if (!ok)
    {
        slot.Clear();
        slot.nUseCount = 0;
        return -1;
    }
    // The values are stored only after the logon succeeded, so the first loop never reuses a slot
    // whose logon failed.
    slot.strServer = server;
    slot.nPort = port;
    slot.strUser = user;
    slot.strPassword = password;
    slot.connection = std::move(connection);
    return index;
}

net::InternetFtpConnection* FtpConnectionOf(int slot)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Slot* s = Held(slot);
    return s ? s->connection.get() : nullptr;
}

void ReleaseFtpConnection(int slot)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (Slot* s = Held(slot))
        s->nUseCount = 0;
}

void DropFtpConnection(int slot)
{
    std::unique_ptr<net::InternetFtpConnection> old;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Slot* s = Held(slot);
        if (!s)
            return;
        old = std::move(s->connection);
        s->Clear();
        s->nUseCount = 0;
    }
}

// Held slots are untouched; the idle connections are closed while the lock is held.
void CloseIdleFtpConnections()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    for (Slot& s : g_slots)
        if (s.nUseCount == 0)
            s.Clear();
}

int CountHeldFtpConnections()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    int n = 0;
    for (const Slot& s : g_slots)
        n += s.nUseCount != 0 ? 1 : 0;
    return n;
}

int CountCachedFtpConnections()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    int n = 0;
    // A slot held while its logon runs has no connection yet, so it counts as held but not as
    // cached.
    for (const Slot& s : g_slots)
        n += s.connection ? 1 : 0;
    return n;
}
