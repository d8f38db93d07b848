#include "core/command_socket.h"

#include "platform/net/event_loop_attachment.h"
#include "platform/net/socket_errors.h"
#include "platform/net/socket_hub.h"
#include "platform/sys/str_format.h"

#include <algorithm>
#include <chrono>

namespace
{
// Event masks of the two kinds of socket.
constexpr int kListenMask = net::kEventRead | net::kEventWrite | net::kEventAccept | net::kEventConnect | net::kEventClose;
constexpr int kConnectMask = net::kEventRead | net::kEventWrite | net::kEventConnect | net::kEventClose;
constexpr size_t kReceiveBlock = 9999;
} // namespace

CMyAyncSocket::CMyAyncSocket()
    : m_hub(std::make_unique<net::SocketHub>()), m_owner(std::this_thread::get_id())
{
    m_attachment = net::AttachToEventLoop(*m_hub);
}

CMyAyncSocket::~CMyAyncSocket()
{
    m_attachment.reset();
    m_hub.reset();  // closes the listening and the data socket; nothing is sent
}

void CMyAyncSocket::Note(const std::string& text)
{
    if (m_techLog)
        m_techLog(text);
}

void CMyAyncSocket::SetWaitTimes(int sendWaitMs, int connectWaitMs, int replyWaitMs)
{
    m_nSendWaitMs = sendWaitMs;
    m_nConnectWaitMs = connectWaitMs;
    m_nReplyWaitMs = replyWaitMs;
}

void CMyAyncSocket::Pump(int timeoutMs) { m_hub->Pump(timeoutMs); }

bool CMyAyncSocket::IsConnected() const { return m_dataSocket >= 0 && !m_bWaiting; }

int CMyAyncSocket::ListeningPort() const { return m_listenSocket >= 0 ? net::LocalPort(m_listenSocket) : 0; }

// ---- server mode ----------------------------------------------------------------

void CMyAyncSocket::Listen(const std::string& address, int port)
{
    int err = 0;
    m_listenSocket = m_hub->CreateStream(&err);
    if (m_listenSocket < 0)
    {
        Note(StrFormat("CMyAyncSocket::Listen: cannot create the listening socket. Error %d", err));
        return;
    }
    m_hub->Select(m_listenSocket, kListenMask, [this](int s, int ev, int e) { OnSocketNotify(s, ev, e); });
    m_port = static_cast<uint16_t>(port);
    if (!net::ParseIPv4(address, &m_address))
        m_address = 0xFFFFFFFFu;  // as inet_addr() gives for text that is no address
    err = m_hub->Bind(m_listenSocket, m_address, m_port);
    if (err == 0)
        err = m_hub->Listen(m_listenSocket, 1);
    if (err != 0)
        Note(StrFormat("CMyAyncSocket::Listen: cannot listen on %s port %d. Error %d", address.c_str(), port, err));
}

void CMyAyncSocket::OnAccept(int listening)
{
    int err = 0;
    int s = m_hub->Accept(listening, &err);
    if (s < 0)
        return;  // the connection went away before it was taken
    // The newer client replaces the older one.
    AdoptDataSocket(s);
}

void CMyAyncSocket::AdoptDataSocket(int socket)
{
    std::lock_guard<std::recursive_mutex> lock(m_sendMutex);
    if (m_dataSocket >= 0)
        m_hub->Close(m_dataSocket);  // closed, not leaked
    m_dataSocket = socket;
    ++m_nConnection;
    m_framer.Reset();
}

// ---- client mode ----------------------------------------------------------------

bool CMyAyncSocket::Connect(const std::string& host, int port)
{
    m_strHost = host;
    m_port = static_cast<uint16_t>(port);
    m_bWaiting = true;
    uint32_t address = 0;
    if (net::ParseIPv4(host, &address))
    {
        m_address = address;
        OpenConnection();
        return true;
    }
    m_nLookup = m_hub->LookupAsync(host, [this](int e, uint32_t a) { OnLookupDone(e, a); });
    StartCountdown();
    WaitWhileBusy();
    return true;
}

void CMyAyncSocket::OnLookupDone(int error, uint32_t address)
{
    m_nLookup = 0;
    m_bWaiting = false;
    StopCountdown();
    if (error != 0)
    {
        Note(StrFormat("CMyAyncSocket::Connect: cannot look up %s. Error %d", m_strHost.c_str(), error));
        return;
    }
    m_address = address;
    OpenConnection();
}

void CMyAyncSocket::OpenConnection()
{
    int err = 0;
    int s = m_hub->CreateStream(&err);
    if (s < 0)
    {
        m_bWaiting = false;
        Note(StrFormat("CMyAyncSocket::Connect: cannot create a socket. Error %d", err));
        return;
    }
    m_hub->Select(s, kConnectMask, [this](int sock, int ev, int e) { OnSocketNotify(sock, ev, e); });
    AdoptDataSocket(s);
    err = m_hub->Connect(s, m_address, m_port);
    if (err == 0)
        return;  // the hub reports the connect event from its next pump
    if (err == net::kErrWouldBlock)
    {
        m_bWaiting = true;
        StartCountdown();
        return;
    }
    Note(StrFormat("CMyAyncSocket::Connect: cannot connect to %s port %d. Error %d", m_strHost.c_str(), m_port, err));
    CloseDataSocket();
    m_bWaiting = false;
}

void CMyAyncSocket::StartCountdown()
{
    StopCountdown();
    m_nCountdownTimer = m_hub->StartTimer(m_nConnectWaitMs, [this] {
        m_nCountdownTimer = 0;
        if (!m_bWaiting)
            return;
        m_bWaiting = false;
        if (m_nLookup)
        {
            m_hub->CancelLookup(m_nLookup);
            m_nLookup = 0;
        }
        Note(StrFormat("CMyAyncSocket::Connect: no connection to %s port %d within %d ms", m_strHost.c_str(), m_port,
                       m_nConnectWaitMs));
        CloseDataSocket();
    });
}

void CMyAyncSocket::StopCountdown()
{
    if (m_nCountdownTimer)
        m_hub->StopTimer(m_nCountdownTimer);
    m_nCountdownTimer = 0;
}

void CMyAyncSocket::WaitWhileBusy()
{
    // The countdown timer ends every wait; the bound here is only a backstop.
    m_hub->WaitUntil([this] { return !m_bWaiting; }, 2 * m_nConnectWaitMs + 1000);
}

// ---- events -------------------------------------------------------------------------

void CMyAyncSocket::OnSocketNotify(int socket, int event, int error)
{
    bool data = socket == m_dataSocket;
    if (data)
    {
        m_bWaiting = false;
        StopCountdown();
    }
    if (error != 0)
    {
        // A refused, reset or otherwise failed connection is dead: close it.
        if (data)
        {
            Note(StrFormat("CMyAyncSocket::OnSocketNotify: connection failed. Event %d Error %d", event, error));
            CloseDataSocket();
        }
        return;
    }
    switch (event)
    {
    case net::kEventRead:
        if (data)
            OnReceive();
        break;
    case net::kEventAccept:
        OnAccept(socket);
        break;
    case net::kEventClose:
        if (data)
            CloseDataSocket();
        break;
    default:
        // Write: sends wait for room themselves. Connect: nothing more to do.
        break;
    }
}

void CMyAyncSocket::OnReceive()
{
    m_bWaiting = false;
    StopCountdown();
    char buffer[kReceiveBlock + 1];
    for (;;)
    {
        int s = m_dataSocket;
        if (s < 0)
            return;
        int err = 0;
        long n = m_hub->Receive(s, buffer, kReceiveBlock, &err);
        if (n > 0)
        {
            m_framer.Feed(buffer, static_cast<size_t>(n), [this](const std::string& line) { OnLine(line); });
            continue;
        }
        if (n == 0)
        {
            CloseDataSocket();
            return;
        }
        if (err == net::kErrWouldBlock)
            return;
        // A hard receive error: the connection is unusable, and leaving it open
        // would report the same readiness again and again.
        Note(StrFormat("CMyAyncSocket::OnReceive: receive failed. Error %d", err));
        CloseDataSocket();
        return;
    }
}

void CMyAyncSocket::OnLine(const std::string& line)
{
    if (line[0] == 'C')
        m_saCommandList.push_back(line);
    else if (line[0] == 'R')
    {
        // Nothing in the server reads replies unless it asks for one: keep the
        // newest few so a peer cannot fill memory with them.
        if (m_saReplyList.size() >= kMaxReplyLines)
            m_saReplyList.pop_front();
        m_saReplyList.push_back(line);
    }
}

void CMyAyncSocket::CloseDataSocket()
{
    std::lock_guard<std::recursive_mutex> lock(m_sendMutex);
    if (m_dataSocket < 0)
        return;
    if (OnOwnerThread())
    {
        m_hub->Close(m_dataSocket);
        m_dataSocket = -1;
        ++m_nConnection;
        m_framer.Reset();
    }
    else
    {
        // The hub belongs to the owner thread: end the connection here, and the
        // owner closes the descriptor when its hub reports the close.
        net::ShutdownNow(m_dataSocket);
    }
}

// ---- sending ------------------------------------------------------------------------

bool CMyAyncSocket::SendLine(const std::string& text)
{
    if (text.empty())
        return true;
    std::unique_lock<std::recursive_mutex> lock(m_sendMutex);
    const int s = m_dataSocket;
    const uint64_t connection = m_nConnection;
    if (s < 0 || m_bWaiting)
    {
        m_nLastSendError = net::kErrNotConnected;
        return false;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_nSendWaitMs);
    size_t sent = 0;
    while (sent < text.size())
    {
        int err = 0;
        long n = net::SendNow(s, text.data() + sent, text.size() - sent, &err);
        if (n > 0)
        {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && err != net::kErrWouldBlock)
        {
            m_nLastSendError = err;
            return false;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
        {
            // The peer took nothing for the whole wait: give the link up.
            m_nLastSendError = net::kErrWouldBlock;
            CloseDataSocket();
            lock.unlock();  // lock order: log before send
            Note(StrFormat("CMyAyncSocket::SendLine: the peer took no data for %d ms; connection closed", m_nSendWaitMs));
            return false;
        }
        if (OnOwnerThread())
        {
            // Keep this link alive meanwhile (reads, accepts); that may replace
            // or close the connection this line was going to.
            m_hub->Pump(0);
            if (m_dataSocket != s || m_nConnection != connection)
            {
                m_nLastSendError = net::kErrNotConnected;
                return false;
            }
        }
        err = net::WaitSocketWritable(s, static_cast<int>(std::min<long long>(left.count(), 50)));
        if (err != 0 && err != net::kErrTimedOut)
        {
            m_nLastSendError = err;
            return false;
        }
    }
    m_nLastSendError = 0;
    return true;
}

void CMyAyncSocket::Quit()
{
    SendLine("QUIT");
    CloseDataSocket();
}

// ---- replies from the peer ------------------------------------------------------------

int CMyAyncSocket::WaitForReply()
{
    if (m_saReplyList.empty())
        m_hub->WaitUntil([this] { return !m_saReplyList.empty(); }, m_nReplyWaitMs);
    return static_cast<int>(m_saReplyList.size());
}

bool CMyAyncSocket::GetReply()
{
    if (WaitForReply() == 0)
    {
        m_strLastReply.clear();
        return false;
    }
    m_strLastReply = m_saReplyList.front();
    m_saReplyList.pop_front();
    m_nReplyCode = m_strLastReply[1] - '0';
    return true;
}
