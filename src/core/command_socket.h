// The server's one TCP link to the station automation system.
//
// Server mode (Listen): listens on address:port and serves the client that
// connects (a port that cannot be had is said through the alert sink and tried
// again every kListenRetryMs from the tick, which never waits on it); a newer client replaces (and closes) the older one, and the lines
// the older one sent that were not run yet are dropped. Client mode
// (Connect): one connect attempt, never retried. Received bytes are cut into
// lines (CCommandFramer, per connection); lines that begin with "C" wait in
// the received-line list, lines that begin with "R" in a bounded reply list,
// any other line is not used. A connection whose first line is HTTP (a web
// page posting to the port) is closed at once.
//
// Nothing here blocks the owner thread: the received-line list is bounded by
// flow control (reading pauses while it is full, so a flooding client is
// slowed by TCP instead of filling memory), and replies the peer cannot take
// yet wait in a bounded output buffer; a peer that lets that buffer overflow,
// or does not empty it within the send wait, is disconnected.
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
    static constexpr int kWaitMs = 60000;         // connect, look-up, output that does not move
    static constexpr int kListenRetryMs = 5000;   // a listen that failed is tried again this often
    static constexpr size_t kMaxReplyLines = 100; // received "R" lines kept
    // Received command lines held at most before reading pauses, and the
    // bytes they may hold together.
    static constexpr size_t kMaxReceivedLines = 8192;
    static constexpr size_t kMaxReceivedBytes = 1u << 20;
    // Output the peer has not taken yet, at most (about 30,000 reply lines).
    static constexpr size_t kMaxPendingSendBytes = 1u << 20;
    // The keyword filed for a command line that cannot be kept (too long, or
    // holding a zero byte): the interpreter answers it as an invalid command.
    // No client can type it (it holds a control character).
    static constexpr const char* kInvalidLineKeyword = "\x01Invalid";

    CMyAyncSocket();
    // Sends nothing; closes both sockets.
    ~CMyAyncSocket();
    CMyAyncSocket(const CMyAyncSocket&) = delete;
    CMyAyncSocket& operator=(const CMyAyncSocket&) = delete;

    // Server mode on dotted address text and port. A failure (most often a
    // port another program holds) goes to the alert sink, once per cause;
    // the link carries nothing until RetryListenWhenDue gets the port.
    void Listen(const std::string& address, int port);
    // Tries a failed listen again once kListenRetryMs passed since the last
    // try (bind and listen never block); the first success after failures
    // goes to the alert sink. Owner thread (the tick calls it).
    void RetryListenWhenDue();
    // Client mode. A dotted address connects in the background; a host name is
    // looked up (off this thread) and the call waits, pumping only this link,
    // until the look-up and the connect ended or timed out. Returns true.
    bool Connect(const std::string& host, int port);
    // Sends the text unchanged (the caller adds the line feed), never waiting:
    // what the peer cannot take yet waits in the output buffer and goes out
    // when it can (while a client-mode connect or look-up runs, everything
    // waits there). True when sent, buffered or empty; false at once without
    // a connection, after a send error, or when the output buffer overflowed
    // (the connection is then closed). Any thread.
    bool SendLine(const std::string& text);
    // Sends what waits in the output buffer and closes a connection whose
    // output has not emptied within the send wait. Owner thread (the tick
    // calls it).
    void FlushPending();
    // Sends "QUIT" (no line feed) and closes the connection.
    void Quit();
    // Waits (pumping this link) until a reply line came or the reply wait ran
    // out; the number of reply lines.
    int WaitForReply();
    // Takes the first reply line into m_strLastReply and its digit into
    // m_nReplyCode; false when none came.
    bool GetReply();

    // Command list of local lines: the operator interface appends to it.
    // Owner thread only.
    std::deque<std::string> m_saCommandList;
    // The next command line: a local one first, else the oldest received
    // one; false when there is none. Owner thread.
    bool TakeCommandLine(std::string& line);
    // Received command lines not taken yet, oldest first.
    const std::deque<std::string>& ReceivedLines() const { return m_saReceivedLines; }
    std::string m_strLastReply;
    int m_nReplyCode = 0;

    // Where failures of the link are noted (the technical log).
    void SetTechLogSink(std::function<void(const std::string&)> sink) { m_techLog = std::move(sink); }
    // Where what the operator must hear whatever the log settings goes (a
    // port that cannot be had); the technical-log sink when none is set.
    void SetAlertSink(std::function<void(const std::string&)> sink) { m_alert = std::move(sink); }
    // Dispatches waiting socket events for up to timeoutMs (for owners without
    // an event loop, such as tests).
    void Pump(int timeoutMs);
    // Time-outs in milliseconds (kWaitMs unless a test shortens them).
    void SetWaitTimes(int sendWaitMs, int connectWaitMs, int replyWaitMs);
    void SetListenRetryMs(int retryMs) { m_nListenRetryMs = retryMs; }

    bool IsConnected() const;
    // The listening port (useful when Listen was given port 0), 0 when none.
    int ListeningPort() const;
    size_t ReplyCount() const { return m_saReplyList.size(); }
    // The Winsock-numbered error of the last failed send, 0 after a good one.
    int LastSendError() const { return m_nLastSendError; }
    // Bytes of output waiting for the peer. Any thread.
    size_t PendingSendBytes();

private:
    // One attempt to listen on m_address:m_port; 0 or the error.
    int TryListen();
    void OpenConnection();
    void OnLookupDone(int error, uint32_t address);
    void OnSocketNotify(int socket, int event, int error);
    void OnAccept(int listening);
    // Makes the socket the data socket; an older one is closed.
    void AdoptDataSocket(int socket);
    void OnReceive();
    void OnLine(const std::string& line);
    void OnInvalidLine(const std::string& head);
    // The first line of a connection that speaks HTTP closes it.
    bool RefuseHttp(const std::string& line);
    bool ReceivedListFull() const;
    // Stops or resumes reading the data socket (flow control).
    void PauseReading(bool pause);
    void CloseDataSocket();
    // Closes a connection the server gives up on (a peer that does not read,
    // speaks HTTP): its lines not run yet are dropped too. Any thread.
    void GiveUpClient();
    // Sends from the output buffer; owner thread arms the write event for
    // the rest. Send lock held.
    bool SendPendingLocked();
    void DropPendingLocked();
    void WaitWhileBusy();
    int EventMask() const;
    void StartCountdown();
    void StopCountdown();
    bool OnOwnerThread() const { return std::this_thread::get_id() == m_owner; }
    void Note(const std::string& text);
    void Alert(const std::string& text);

    std::unique_ptr<net::SocketHub> m_hub;
    std::unique_ptr<net::EventLoopAttachment> m_attachment;
    std::thread::id m_owner;
    std::function<void(const std::string&)> m_techLog;
    std::function<void(const std::string&)> m_alert;

    std::deque<std::string> m_saReplyList;
    std::deque<std::string> m_saReceivedLines;
    size_t m_nReceivedBytes = 0;
    bool m_bReadingPaused = false;
    bool m_bFirstLine = true;  // no line of this connection was filed yet
    int m_listenSocket = -1;
    std::string m_strListenAddress;  // as the settings give it
    bool m_bListenWanted = false;    // server mode: listening is due
    int m_nListenError = 0;          // the last failed try's error, 0 when listening
    int64_t m_n64NextListenMs = 0;   // when a failed listen is tried again (steady ms)
    int m_nListenRetryMs = kListenRetryMs;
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
    std::string m_strPendingSend;    // output the peer has not taken yet
    // The server gave the client up (any thread): its lines not run yet go
    // with its connection, as a replaced client's do.
    std::atomic<bool> m_bClientGivenUp{false};
    int64_t m_n64PendingSinceMs = 0; // since when output has waited (steady ms)

    int m_nSendWaitMs = kWaitMs;
    int m_nConnectWaitMs = kWaitMs;
    int m_nReplyWaitMs = kWaitMs;
};
