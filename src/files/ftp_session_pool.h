// The process-wide pool of logged-on FTP clients. GetSession lends a client
// for one server, port, user and password to one caller at a time; the lease
// gives it back when it goes. A lent client that answers "NOOP" is reused;
// one that fails the probe, times out or falls out of step is retired.
#pragma once

#include "files/ftp_client2.h"

#include <atomic>
#include <string>

class FtpSession
{
public:
    FtpSession() = default;
    explicit FtpSession(CFtpClient2* client) : m_pClient(client) {}
    ~FtpSession();
    FtpSession(FtpSession&& other) noexcept : m_pClient(other.m_pClient) { other.m_pClient = nullptr; }
    FtpSession& operator=(FtpSession&& other) noexcept;
    FtpSession(const FtpSession&) = delete;
    FtpSession& operator=(const FtpSession&) = delete;

    explicit operator bool() const { return m_pClient != nullptr; }
    CFtpClient2* operator->() const { return m_pClient; }
    CFtpClient2* Get() const { return m_pClient; }
    // Gives the client back now (retired when broken or disconnected).
    void Release();

private:
    CFtpClient2* m_pClient = nullptr;
};

// A logged-on client for these values, lent to the caller; empty when the
// logon failed (the server's answer or the connection's error in *replyText
// when given). The client stops with the caller's stop flag (may be null)
// until the lease ends.
FtpSession GetSession(const std::string& host, int port, const std::string& user, const std::string& password,
                      std::string* replyText = nullptr, const std::atomic<bool>* stop = nullptr);
// Logs off and deletes the client when it is in the pool and not lent; true then.
bool ReleaseSession(CFtpClient2* client);
// Logs off and deletes every client that is not lent.
void ReleaseAllSessions();
// Clients in the pool (lent or idle).
int SessionCount();
