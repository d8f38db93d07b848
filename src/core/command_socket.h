// The server's one TCP link to the station automation system.
//
// Server mode (Listen): listens on address:port and serves the client that
// connects; a newer client replaces (and closes) the older one. Client mode
// (Connect): one connect attempt, never retried. Received bytes are cut into
// lines (CCommandFramer, per connection); lines that begin with "C" go to the
// command list, lines that begin with "R" to a bounded reply list, any other
// line is not used.
//
// Threads: everything but SendLine runs on the thread that made the object
// (the GUI thread); its socket events come from that thread's event loop, or
// from Pump() where there is no event loop. SendLine may be called from any
// thread: one send lock keeps lines whole on the wire and keeps the descriptor
// from being closed (and its number reused) while another thread writes to it.
// Lock order: global, log, send.
#pragma once

#include "core/command_framer.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace net
{
class SocketHub;
class EventLoopAttachment;
} // namespace net

class CMyAyncSocket
{
public:
    static constexpr int kWaitMs = 60000;         // connect, look-up, blocked send
    static constexpr size_t kMaxReplyLines = 100; // received "R" lines kept

    CMyAyncSocket();
    // Sends nothing; closes both sockets.
    ~CMyAyncSocket();
    CMyAyncSocket(const CMyAyncSocket&) = delete;
    CMyAyncSocket& operator=(const CMyAyncSocket&) = delete;

    // Server mode on dotted address text and port. Failures go to the
    // technical-log sink; the link then carries nothing.
    void Listen(const std::string& address, int port);
    // Client mode. A dotted address connects in the background; a host name is
    // looked up (off this thread) and the call waits, pumping only this link,
    // until the look-up and the connect ended or timed out. Returns true.
    bool Connect(const std::string& host, int port);
    // Sends the text unchanged (the caller adds the line feed). True when sent
    // whole or empty; false at once without a connection, false after a send
    // error or when the peer took nothing for the wait time (the connection is
    // then closed). Any thread.
    bool SendLine(const std::string& text);
    // Sends "QUIT" (no line feed) and closes the connection.
    void Quit();
    // Waits (pumping this link) until a reply line came or the reply wait ran
    // out; the number of reply lines.
    int WaitForReply();
    // Takes the first reply line into m_strLastReply and its digit into
    // m_nReplyCode; false when none came.
    bool GetReply();

    // Command list: the tick takes lines from its front; the operator
    // interface appends local command lines. Owner thread only.
    std::deque<std::string> m_saCommandList;
    std::string m_strLastReply;
    int m_nReplyCode = 0;

    // Where failures of the link are noted (the technical log).
    void SetTechLogSink(std::function<void(const std::string&)> sink) { m_techLog = std::move(sink); }
    // Dispatches waiting socket events for up to timeoutMs (for owners without
    // an event loop, such as tests).
    void Pump(int timeoutMs);
    // Time-outs in milliseconds (kWaitMs unless a test shortens them).
    void SetWaitTimes(int sendWaitMs, int connectWaitMs, int replyWaitMs);

    bool IsConnected() const;
    // The listening port (useful when Listen was given port 0), 0 when none.
    int ListeningPort() const;
    size_t ReplyCount() const { return m_saReplyList.size(); }
    // The Winsock-numbered error of the last failed send, 0 after a good one.
    int LastSendError() const { return m_nLastSendError; }

private:
    void OpenConnection();
    void OnLookupDone(int error, uint32_t address);
    void OnSocketNotify(int socket, int event, int error);
    void OnAccept(int listening);
    // Makes the socket the data socket; an older one is closed.
    void AdoptDataSocket(int socket);
    void OnReceive();
    void OnLine(const std::string& line);
    void CloseDataSocket();
    void WaitWhileBusy();
    void StartCountdown();
    void StopCountdown();
    bool OnOwnerThread() const { return std::this_thread::get_id() == m_owner; }
    void Note(const std::string& text);

    std::unique_ptr<net::SocketHub> m_hub;
    std::unique_ptr<net::EventLoopAttachment> m_attachment;
    std::thread::id m_owner;
    std::function<void(const std::string&)> m_techLog;

    std::deque<std::string> m_saReplyList;
    int m_listenSocket = -1;
    uint32_t m_address = 0xFFFFFFFFu;  // network order; INADDR_NONE until set
    uint16_t m_port = 0;
    std::string m_strHost;
    std::atomic<bool> m_bWaiting{false};
    int m_nCountdownTimer = 0;
    int m_nLookup = 0;
    CCommandFramer m_framer;

    // Guarded by m_sendMutex (recursive: a send on the owner thread pumps the
    // link, and a connection accepted meanwhile closes the old one).
    std::recursive_mutex m_sendMutex;
    std::atomic<int> m_dataSocket{-1};
    uint64_t m_nConnection = 0;  // changes whenever the data socket does
    std::atomic<int> m_nLastSendError{0};

    int m_nSendWaitMs = kWaitMs;
    int m_nConnectWaitMs = kWaitMs;
    int m_nReplyWaitMs = kWaitMs;
};
