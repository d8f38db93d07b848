#include "core/command_socket.h"

#include "platform/net/event_loop_attachment.h"
#include "platform/net/socket_errors.h"
#include "platform/net/socket_hub.h"
#include "platform/sys/str_format.h"

#include <algorithm>
#include <cctype>
#include <chrono>

namespace
{
// Event masks of the two kinds of socket.
constexpr int kListenMask = net::kEventRead | net::kEventWrite | net::kEventAccept | net::kEventConnect | net::kEventClose;
constexpr int kConnectMask = net::kEventRead | net::kEventWrite | net::kEventConnect | net::kEventClose;
constexpr size_t kReceiveBlock = 9999;
// Reading stays paused until the received list is down to this share of its bound.
constexpr size_t kResumeDivisor = 2;

int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// A request line ("POST / HTTP/1.1") or a header line ("Host: ...") of HTTP.
bool LooksLikeHttp(const std::string& line)
{
    static const char* const kMethods[] = {"GET ",   "POST ",    "PUT ",     "HEAD ", "DELETE ",
                                           "PATCH ", "OPTIONS ", "CONNECT ", "TRACE "};
    for (const char* m : kMethods)
        if (StartsWith(line, m))
            return true;
    if (line.find(" HTTP/1.") != std::string::npos)
        return true;
    size_t i = 0;
    while (i < line.size() && (std::isalnum(static_cast<unsigned char>(line[i])) || line[i] == '-'))
        ++i;
    return i > 0 && i + 1 < line.size() && line[i] == ':' && line[i + 1] == ' ';
}

// What a failed listen means, for the operator.
const char* ListenErrorText(int err)
{
    switch (err)
    {
    case net::kErrAddressNotAvail:
        return "the address is not one of this host's";
    case net::kErrAccess:
        return "permission denied";
    case net::kErrTooManySockets:
        return "too many open files";
    default:
        return "listening failed";
    }
}

// Printable text for the log: at most 60 characters, controls as "?".
std::string Printable(const std::string& text)
{
    std::string out = text.substr(0, 60);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f)
            c = '?';
    return out;
}
} // namespace

CMyAyncSocket::CMyAyncSocket()
    : m_hub(std::make_unique<net::SocketHub>()), m_owner(std::this_thread::get_id())
{
    m_attachment = net::AttachToEventLoop(*m_hub);
    m_framer.SetInvalidSink([this](const std::string& head) { OnInvalidLine(head); });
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

void CMyAyncSocket::Alert(const std::string& text)
{
    if (m_alert)
        m_alert(text);
    else
        Note(text);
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
    m_strListenAddress = address;
    m_port = static_cast<uint16_t>(port);
    if (!net::ParseIPv4(address, &m_address))
        m_address = 0xFFFFFFFFu;  // as inet_addr() gives for text that is no address
    m_bListenWanted = true;
    m_n64NextListenMs = SteadyMs();
    RetryListenWhenDue();
}

void CMyAyncSocket::RetryListenWhenDue()
{
    if (!m_bListenWanted || m_listenSocket >= 0 || SteadyMs() < m_n64NextListenMs)
        return;
    const int err = TryListen();
    const std::string where = StrFormat("%s:%d", m_strListenAddress.c_str(), static_cast<int>(m_port));
    if (err == 0)
    {
        if (m_nListenError != 0)
            Alert("Listening on " + where + " now");
        m_nListenError = 0;
        return;
    }
    m_n64NextListenMs = SteadyMs() + m_nListenRetryMs;
    if (err == m_nListenError)
        return;  // said already; the tries go on quietly
    m_nListenError = err;
    const int retrySeconds = (m_nListenRetryMs + 999) / 1000;
    if (err == net::kErrAddressInUse)
        Alert(StrFormat("Cannot listen on %s: address in use; retrying every %d s. Another program holds the port, "
                        "most often a second server started in the same working folder, which reads the same port",
                        where.c_str(), retrySeconds));
    else
        Alert(StrFormat("Cannot listen on %s: %s (error %d); retrying every %d s", where.c_str(),
                        ListenErrorText(err), err, retrySeconds));
}

int CMyAyncSocket::TryListen()
{
    int err = 0;
    const int s = m_hub->CreateStream(&err);
    if (s < 0)
        return err;
    m_hub->Select(s, kListenMask, [this](int sock, int ev, int e) { OnSocketNotify(sock, ev, e); });
    err = m_hub->Bind(s, m_address, m_port);
    if (err == 0)
        err = m_hub->Listen(s, 1);
    if (err != 0)
    {
        m_hub->Close(s);
        return err;
    }
    m_listenSocket = s;
    return 0;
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
    size_t dropped = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(m_sendMutex);
        if (m_dataSocket >= 0)
        {
            m_hub->Close(m_dataSocket);  // closed, not leaked
            // The replaced client's lines not run yet are not run for the new
            // one (whose replies they would otherwise receive).
            dropped = m_saReceivedLines.size();
            m_saReceivedLines.clear();
            m_nReceivedBytes = 0;
            DropPendingLocked();
        }
        m_bReadingPaused = false;
        m_bFirstLine = true;
        m_bClientGivenUp = false;
        m_dataSocket = socket;
        ++m_nConnection;
        m_framer.Reset();
    }
    if (dropped > 0)  // lock order: log before send
        Note(StrFormat("CMyAyncSocket: a new connection replaced the client; %zu of its lines dropped", dropped));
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
    if (data && (event == net::kEventWrite || event == net::kEventConnect))
    {
        // Room on the wire, or the client-mode connection is up: what waited goes out.
        FlushPending();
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
        break;
    }
}

void CMyAyncSocket::OnReceive()
{
    m_bWaiting = false;
    StopCountdown();
    char buffer[kReceiveBlock + 1];
    const uint64_t connection = m_nConnection;
    for (;;)
    {
        int s = m_dataSocket;
        if (s < 0 || m_nConnection != connection)
            return;
        if (ReceivedListFull())
        {
            // Flow control: the rest stays in the kernel (and the client is
            // slowed by TCP) until the tick has taken lines.
            PauseReading(true);
            return;
        }
        int err = 0;
        long n = m_hub->Receive(s, buffer, kReceiveBlock, &err);
        if (n > 0)
        {
            m_framer.Feed(buffer, static_cast<size_t>(n), [this, connection](const std::string& line) {
                if (m_nConnection == connection)
                    OnLine(line);
            });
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

bool CMyAyncSocket::RefuseHttp(const std::string& line)
{
    const bool first = m_bFirstLine;
    m_bFirstLine = false;
    if (!first || !LooksLikeHttp(line))
        return false;
    Note(StrFormat("CMyAyncSocket: closed a connection that speaks HTTP, not the command protocol: \"%s\"",
                   Printable(line).c_str()));
    GiveUpClient();
    return true;
}

void CMyAyncSocket::OnLine(const std::string& line)
{
    if (RefuseHttp(line))
        return;
    if (line[0] == 'C')
    {
        m_saReceivedLines.push_back(line);
        m_nReceivedBytes += line.size();
    }
    else if (line[0] == 'R')
    {
        // Nothing in the server reads replies unless it asks for one: keep the
        // newest few so a peer cannot fill memory with them.
        if (m_saReplyList.size() >= kMaxReplyLines)
            m_saReplyList.pop_front();
        m_saReplyList.push_back(line);
    }
}

void CMyAyncSocket::OnInvalidLine(const std::string& head)
{
    if (RefuseHttp(head) || head.empty() || head[0] != 'C')
        return;
    // The letter and the three numbers, for the answer ("0" for a missing
    // one); the rest is lost.
    std::string line = "C";
    size_t pos = head.find(' ');
    for (int words = 0; words < 3; ++words)
    {
        std::string number = "0";
        if (pos != std::string::npos)
        {
            const size_t end = head.find(' ', pos + 1);
            number = head.substr(pos + 1, end == std::string::npos ? std::string::npos : end - pos - 1);
            pos = end;
        }
        line += " " + number;
    }
    line += std::string(" ") + kInvalidLineKeyword;
    m_saReceivedLines.push_back(line);
    m_nReceivedBytes += line.size();
}

bool CMyAyncSocket::ReceivedListFull() const
{
    return m_saReceivedLines.size() >= kMaxReceivedLines || m_nReceivedBytes >= kMaxReceivedBytes;
}

int CMyAyncSocket::EventMask() const
{
    return m_bReadingPaused ? (net::kEventWrite | net::kEventConnect) : kConnectMask;
}

void CMyAyncSocket::PauseReading(bool pause)
{
    if (m_bReadingPaused == pause || m_dataSocket < 0)
        return;
    m_bReadingPaused = pause;
    m_hub->Select(m_dataSocket, EventMask(), [this](int s, int ev, int e) { OnSocketNotify(s, ev, e); });
}

bool CMyAyncSocket::TakeCommandLine(std::string& line)
{
    if (!m_saCommandList.empty())
    {
        line = std::move(m_saCommandList.front());
        m_saCommandList.pop_front();
        return true;
    }
    if (m_saReceivedLines.empty())
        return false;
    line = std::move(m_saReceivedLines.front());
    m_saReceivedLines.pop_front();
    m_nReceivedBytes -= std::min(m_nReceivedBytes, line.size());
    if (m_bReadingPaused && m_saReceivedLines.size() <= kMaxReceivedLines / kResumeDivisor &&
        m_nReceivedBytes <= kMaxReceivedBytes / kResumeDivisor)
        PauseReading(false);
    return true;
}

void CMyAyncSocket::CloseDataSocket()
{
    std::lock_guard<std::recursive_mutex> lock(m_sendMutex);
    DropPendingLocked();
    if (m_dataSocket < 0)
        return;
    if (OnOwnerThread())
    {
        m_hub->Close(m_dataSocket);
        m_dataSocket = -1;
        ++m_nConnection;
        m_framer.Reset();
        m_bReadingPaused = false;
        if (m_bClientGivenUp.exchange(false))
        {
            m_saReceivedLines.clear();
            m_nReceivedBytes = 0;
        }
    }
    else
    {
        // The hub belongs to the owner thread: end the connection here, and the
        // owner closes the descriptor when its hub reports the close.
        net::ShutdownNow(m_dataSocket);
    }
}

void CMyAyncSocket::GiveUpClient()
{
    std::lock_guard<std::recursive_mutex> lock(m_sendMutex);
    if (m_dataSocket < 0)
        return;
    m_bClientGivenUp = true;
    CloseDataSocket();
}

// ---- sending ------------------------------------------------------------------------

bool CMyAyncSocket::SendLine(const std::string& text)
{
    if (text.empty())
        return true;
    std::unique_lock<std::recursive_mutex> lock(m_sendMutex);
    if (m_dataSocket < 0 && !m_bWaiting)
    {
        m_nLastSendError = net::kErrNotConnected;
        return false;
    }
    if (m_strPendingSend.size() + text.size() > kMaxPendingSendBytes)
    {
        // The peer has not read its replies for a long while: give it up.
        m_nLastSendError = net::kErrNoBuffers;
        const bool connected = m_dataSocket >= 0;
        GiveUpClient();
        DropPendingLocked();
        lock.unlock();  // lock order: log before send
        Note(connected ? StrFormat("CMyAyncSocket::SendLine: the peer read none of its last %zu bytes of replies; "
                                   "connection closed",
                                   kMaxPendingSendBytes)
                       : std::string("CMyAyncSocket::SendLine: too many replies waiting for the connection; dropped"));
        return false;
    }
    if (m_strPendingSend.empty())
        m_n64PendingSinceMs = SteadyMs();
    m_strPendingSend += text;
    if (m_dataSocket < 0 || m_bWaiting)
    {
        // A client-mode connect or look-up still runs: the line goes out once it is up.
        m_nLastSendError = 0;
        return true;
    }
    return SendPendingLocked();
}

bool CMyAyncSocket::SendPendingLocked()
{
    const int s = m_dataSocket;
    size_t sent = 0;
    int err = 0;
    while (sent < m_strPendingSend.size())
    {
        // The owner sends through the hub, which arms the write event when
        // the socket is full; other threads leave the rest to the owner.
        long n = OnOwnerThread() ? m_hub->Send(s, m_strPendingSend.data() + sent, m_strPendingSend.size() - sent, &err)
                                 : net::SendNow(s, m_strPendingSend.data() + sent, m_strPendingSend.size() - sent, &err);
        if (n <= 0)
            break;
        sent += static_cast<size_t>(n);
    }
    if (sent > 0)
        m_strPendingSend.erase(0, sent);
    if (m_strPendingSend.empty() || err == 0 || err == net::kErrWouldBlock)
    {
        m_nLastSendError = 0;
        return true;
    }
    // A hard error: the hub reports the broken connection to the owner.
    m_nLastSendError = err;
    DropPendingLocked();
    return false;
}

void CMyAyncSocket::DropPendingLocked()
{
    m_strPendingSend.clear();
    m_strPendingSend.shrink_to_fit();
}

size_t CMyAyncSocket::PendingSendBytes()
{
    std::lock_guard<std::recursive_mutex> lock(m_sendMutex);
    return m_strPendingSend.size();
}

void CMyAyncSocket::FlushPending()
{
    std::unique_lock<std::recursive_mutex> lock(m_sendMutex);
    if (m_strPendingSend.empty() || m_dataSocket < 0 || m_bWaiting)
        return;
    SendPendingLocked();
    if (m_strPendingSend.empty() || SteadyMs() - m_n64PendingSinceMs < m_nSendWaitMs)
        return;
    // The peer has not caught up with its replies for the whole wait (a
    // trickle does not count): give the link up.
    m_nLastSendError = net::kErrWouldBlock;
    GiveUpClient();
    lock.unlock();  // lock order: log before send
    Note(StrFormat("CMyAyncSocket::SendLine: the peer took no data for %d ms; connection closed", m_nSendWaitMs));
}

void CMyAyncSocket::Quit()
{
    SendLine("QUIT");
    FlushPending();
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
