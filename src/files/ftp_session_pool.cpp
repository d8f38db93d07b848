/*
 * Keeps every logged-on client in one vector under a mutex, each marked lent or idle. GetSession
 * lends an idle matching client after a NOOP probe, or logs on a new one. FtpSession gives its
 * client back when released or destroyed. A client found broken or disconnected, or one failing
 * the probe, is taken out of the vector and logged off outside the lock, so network calls never
 * hold the pool mutex. ReleaseSession and ReleaseAllSessions remove only idle clients.
 */
#include "files/ftp_session_pool.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace
{
struct PoolEntry
{
    // The pool owns each client while FtpSession holds a raw pointer. The release functions skip
    // lent entries, and only the lease holder detaches a lent one.
    std::unique_ptr<CFtpClient2> client;
    bool bLent = false;
};

std::mutex g_poolMutex;
std::vector<PoolEntry> g_pool;

// Takes the entry out of the pool; the caller deletes the client outside the lock.
std::unique_ptr<CFtpClient2> Detach(CFtpClient2* client)
{
    std::lock_guard<std::mutex> lock(g_poolMutex);
    auto it = std::find_if(g_pool.begin(), g_pool.end(), [&](const PoolEntry& e) { return e.client.get() == client; });
    if (it == g_pool.end())
        return nullptr;
    std::unique_ptr<CFtpClient2> owned = std::move(it->client);
    g_pool.erase(it);
    return owned;
}
} // namespace

FtpSession::~FtpSession()
{
    Release();
}

FtpSession& FtpSession::operator=(FtpSession&& other) noexcept
{
    if (this != &other)
    {
        Release();
        // The lease moves; other becomes empty, so its destructor gives nothing back.
        m_pClient = other.m_pClient;
        other.m_pClient = nullptr;
    }
    return *this;
}

void FtpSession::Release()
{
    CFtpClient2* client = m_pClient;
    m_pClient = nullptr;
    if (!client)
        return;
    // The stop flag is cleared first, so the pooled client no longer reads the caller's flag after
    // the lease ends.
    client->SetStopFlag(nullptr);
    if (client->IsBroken() || !client->IsConnected())
    {
        // Detach returns null when the entry has already gone from the pool.
        std::unique_ptr<CFtpClient2> owned = Detach(client);
        if (owned)
            owned->Logoff();
        return;
    }
    std::lock_guard<std::mutex> lock(g_poolMutex);
    // A healthy client is only marked idle; it stays logged on for the next matching GetSession.
    for (PoolEntry& e : g_pool)
        if (e.client.get() == client)
            e.bLent = false;
}

FtpSession GetSession(const std::string& host, int port, const std::string& user, const std::string& password,
                      std::string* replyText, const std::atomic<bool>* stop)
{
    // A stopped caller gets nothing (and retires no pooled client by trying).
    if (stop && stop->load())
    {
        if (replyText)
            *replyText = "Transfer stopped";
        return FtpSession();
    }
    CFtpClient2* candidate = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_poolMutex);
        for (PoolEntry& e : g_pool)
            if (!e.bLent && e.client->Matches(host, port, user, password))
            {
                e.bLent = true;
                candidate = e.client.get();
                break;
            }
    }
    if (candidate)
    {
        // The lease is ours alone now; the probe runs outside the pool lock.
        candidate->SetStopFlag(stop);
        // On a failed probe the client is removed and logged off, and a fresh logon follows below.
        if (candidate->SendCommand("NOOP", 2))
            return FtpSession(candidate);
        std::unique_ptr<CFtpClient2> dead = Detach(candidate);
        if (dead)
            dead->Logoff();
    }
    auto client = std::make_unique<CFtpClient2>();
    client->SetStopFlag(stop);
    if (!client->Logon(host, port, user, password))
    {
        if (replyText)
            *replyText = client->GetLogonFailure();
        return FtpSession();
    }
    CFtpClient2* raw = client.get();
    std::lock_guard<std::mutex> lock(g_poolMutex);
    // The new entry goes in already lent, so it is never idle between logon and return.
    g_pool.push_back(PoolEntry{std::move(client), true});
    return FtpSession(raw);
}

bool ReleaseSession(CFtpClient2* client)
{
    std::unique_ptr<CFtpClient2> owned;
    {
        std::lock_guard<std::mutex> lock(g_poolMutex);
        auto it =
            std::find_if(g_pool.begin(), g_pool.end(), [&](const PoolEntry& e) { return e.client.get() == client; });
        // A lent client is left in place and false is returned, so a lease is never pulled from
        // under its holder.
        if (it == g_pool.end() || it->bLent)
            return false;
        owned = std::move(it->client);
        g_pool.erase(it);
    }
    owned->Logoff();
    return true;
}

void ReleaseAllSessions()
{
    std::vector<std::unique_ptr<CFtpClient2>> idle;
    {
        std::lock_guard<std::mutex> lock(g_poolMutex);
        // Walking backwards from the end lets erase remove entries without skipping any.
        for (auto it = g_pool.end(); it != g_pool.begin();)
        {
            --it;
            if (!it->bLent)
            {
                idle.push_back(std::move(it->client));
                it = g_pool.erase(it);
            }
        }
    }
    for (auto& c : idle)
        c->Logoff();
}

int SessionCount()
{
    std::lock_guard<std::mutex> lock(g_poolMutex);
    return static_cast<int>(g_pool.size());
}
