// FTP client on non-blocking sockets. Each client owns a socket hub that is
// pumped only on the thread using the client at the moment (one user at a
// time: the session pool lends it). Every wait is bounded as a whole: a
// reply (all its lines) within one time-out and 1,000 lines, a data
// transfer by its progress (at least 64 KiB per time-out period) and, for
// a download, by the size it may have; a stop flag set by another thread
// ends any wait within 50 ms. Reply lines split over several receives are
// joined; replies left over from an earlier command are discarded before the
// next one (a bounded amount). After a time-out, a stop or a protocol error
// the client counts as broken and the pool retires it. Names with CR, LF or
// NUL are never sent.
#pragma once

#include "platform/net/socket_hub.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

class CFtpClient2
{
public:
    CFtpClient2();
    ~CFtpClient2(); // logs off when connected

    CFtpClient2(const CFtpClient2&) = delete;
    CFtpClient2& operator=(const CFtpClient2&) = delete;

    // Logs on through one of the firewall schemes (0: USER, PASS, ACCT).
    bool Logon(const std::string& host, int port, const std::string& user, const std::string& password,
               const std::string& account = "", const std::string& firewallHost = "",
               const std::string& firewallUser = "", const std::string& firewallPassword = "",
               int firewallPort = 0, int logonType = 0);
    // Sends QUIT without waiting and closes the control connection.
    void Logoff();
    // Sends the command (an empty one only reads a reply) and reads one whole
    // reply; true when its first digit is the expected one.
    bool SendCommand(const std::string& command, int expectedDigit);
    // Binary transfer in passive mode; get: server to local file, else local
    // file to server. True only when the server confirmed the whole transfer.
    // A download that brings more than maxBytes (when not negative) fails
    // as soon as it passes them.
    bool TransferFile(const std::string& remotePath, const std::string& localPath, bool get, bool passive = true,
                      int64_t maxBytes = -1);
    // Lists a folder (entered with CWD, then LIST without an argument) into a
    // newly taken listing slot. -1 when no slot is free; a failed listing
    // leaves its slot empty (see ListingRefused).
    int ListDirectory(const std::string& path);
    // Sends "LIST path" ("LIST" for an empty path) and receives the listing
    // into text, at most kMaxListingBytes of it (a longer one stops there
    // and leaves the client broken); false when the listing failed or was
    // refused.
    bool ListText(const std::string& path, std::string* text);
    // Whether the last listing was refused by the server with a 5xx reply (the
    // path does not exist), as opposed to failing on the way.
    bool ListingRefused() const { return m_bListingRefused; }
    bool ListingSucceeded() const { return m_bListingSucceeded; }

    // While the flag (owned by the caller; null for none) is set, every wait
    // of this client ends at once and the operation fails as stopped.
    void SetStopFlag(const std::atomic<bool>* stop);
    bool Stopped() const;

    bool IsConnected() const { return m_bConnected; }
    // Timed out or out of step: the client must not serve further commands.
    bool IsBroken() const { return m_bBroken; }
    // Whether the client is logged on for these values (compared with case).
    bool Matches(const std::string& host, int port, const std::string& user, const std::string& password) const;

    // The last reply line (or "Logon failed", "Network error", ...), its first
    // digit and its three-digit code (0 when none came).
    const std::string& GetReplyText() const { return m_strReply; }
    int GetReplyDigit() const { return m_nReplyCode / 100; }
    // Why the last logon failed: the server's reply line or the connection's
    // error (the reply text itself then says "Logon failed").
    const std::string& GetLogonFailure() const { return m_strLogonFailure; }
    int GetReplyCode() const { return m_nReplyCode; }
    // The step the last logon, listing or transfer failed in (the older
    // client words these failures its own way), and for a PASV reply it could
    // not read, that reply line.
    enum class FailedStep
    {
        kNone,
        kSocket,       // no control socket could be made
        kConnect,      // the server could not be reached
        kPassiveReply, // a PASV reply without a usable address
        kDataConnect,  // the data connection could not be made
        kDataTransfer, // the data connection failed while data moved
        kLocalFile,    // the local file failed while data moved
    };
    FailedStep GetFailedStep() const { return m_eFailedStep; }
    const std::string& GetPassiveReply() const { return m_strPassiveReply; }

    // Time-out of every wait (20,000 ms unless changed; process-wide).
    static void SetTimeoutMs(int ms);
    static int TimeoutMs();

private:
    bool Connect(const std::string& host, int port);
    void CloseControl();
    void MarkBroken(const char* why);
    // Drops queued lines and whatever waits unread on the control socket;
    // false (broken) when the server keeps sending.
    bool DiscardStaleReplies();
    bool ReceiveControl(int timeoutMs);
    bool ReadLine(std::string& line, std::chrono::steady_clock::time_point deadline);
    bool ReadReply();
    bool SendLine(const std::string& text);
    // Sends PASV and connects a data socket to the control peer at the port it names.
    bool OpenPassiveData();
    // Sends "TYPE I", PASV, the command; connects; true when a 1xx reply came.
    bool StartDataCommand(const std::string& command);
    void CloseData();
    // Receives until the server closes the data connection, handing each
    // block to sink; false on a time-out, too slow a transfer, a stop, a
    // socket error or a refusing sink.
    bool ReceiveData(const std::function<bool(const char*, size_t)>& sink);
    std::string HostText() const;

    net::SocketHub m_hub;
    net::Socket m_control = net::kInvalidSocket;
    net::Socket m_data = net::kInvalidSocket;
    uint32_t m_nPeerAddress = 0;
    uint16_t m_nDataPort = 0;
    std::string m_strCarry; // the unterminated tail of the last receive
    std::deque<std::string> m_lines;
    std::string m_strReply;
    std::string m_strLogonFailure;
    int m_nReplyCode = 0;
    bool m_bConnected = false;
    bool m_bBroken = false;
    bool m_bListingRefused = false;
    bool m_bListingSucceeded = false;
    FailedStep m_eFailedStep = FailedStep::kNone;
    std::string m_strPassiveReply;

    // The logon values of the current connection.
    std::string m_strHost;
    int m_nPort = 0;
    std::string m_strUser;
    std::string m_strPassword;
    std::string m_strAccount;
    std::string m_strFirewallHost;
    std::string m_strFirewallUser;
    std::string m_strFirewallPassword;
    int m_nFirewallPort = 0;
    int m_nLogonType = 0;
};
