/*
 * Drives one blocking FTP control connection through a socket hub. Each command first drops
 * unasked replies, then sends one line, then reads a whole reply, multi-line ones included, under
 * one time-out. Logon walks a table of command steps chosen by reply digit and stores the
 * connection's settings only on success, so a later Logon with the same settings reuses the
 * connection. Data commands set binary type, open a passive data connection to the control peer
 * and need a 1xx reply before data moves; transfers and listings then read the final reply. Any
 * network or protocol breakdown marks the client broken, and commands fail until Connect starts
 * anew.
 */
#include "files/ftp_client2.h"

#include "files/ftp_list_slots.h"
#include "files/ftp_name.h"
#include "platform/fs/file.h"
#include "platform/net/socket_errors.h"
#include "platform/sys/str_format.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace
{
// One value is shared by every client in the process. It is atomic, so it can be set and read from
// different threads without a data race. It bounds connects, sends and reply waits, and it sets
// the data rate period.
std::atomic<int> g_timeoutMs{20000};

// Control receives take at most this many bytes at a time.
constexpr size_t kControlReceive = 9999;
// Data moves in blocks of this size.
constexpr size_t kDataBlock = 64 * 1024;
// A reply line longer than this is a protocol error.
constexpr size_t kMaxReplyLine = 64 * 1024;
// A multi-line reply (or greeting) of more lines than this is a protocol error.
constexpr int kMaxReplyLines = 1000;
// Unasked text waiting before a command is dropped up to this much; a server
// that keeps talking beyond it is out of step.
constexpr size_t kMaxStaleBytes = 64 * 1024;
// A data connection must bring at least this much in every time-out period
// (or end); a server that trickles slower holds no transfer for long.
constexpr int64_t kMinBytesPerTimeout = 64 * 1024;

// Logon schemes: triples of (command code, next index on 2xx, next on 3xx);
// -2 logged on, -1 failed.
const std::vector<int> kLogonRows[9] = {
    {0, -2, 3, 1, -2, 6, 2, -2, -1},
    {3, 6, 3, 4, 6, -1, 5, -1, 9, 0, -2, 12, 1, -2, 15, 2, -2, -1},
    {3, 6, 3, 4, 6, -1, 6, -2, 9, 1, -2, 12, 2, -2, -1},
    {7, 3, 3, 0, -2, 6, 1, -2, 9, 2, -2, -1},
    {3, 6, 3, 4, 6, -1, 0, -2, 9, 1, -2, 12, 2, -2, -1},
    {6, -2, 3, 1, -2, 6, 2, -2, -1},
    {8, 6, 3, 4, 6, -1, 0, -2, 9, 1, -2, 12, 2, -2, -1},
    {9, -1, 3, 1, -2, 6, 2, -2, -1},
    {10, -2, 3, 11, -2, 6, 2, -2, -1},
};

using Clock = std::chrono::steady_clock;
// Gives the milliseconds left until the deadline, clamped at zero once the deadline has passed, so
// callers can pass the result straight on as a wait time.
int Remaining(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

std::string DottedAddress(uint32_t addressNetOrder)
{
    const unsigned char* b = reinterpret_cast<const unsigned char*>(&addressNetOrder);
    return StrFormat("%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
}
} // namespace

void CFtpClient2::SetTimeoutMs(int ms)
{
    // Zero or a negative value falls back to the 20000 ms default instead of ending every wait at
    // once.
    g_timeoutMs = ms > 0 ? ms : 20000;
}

int CFtpClient2::TimeoutMs()
{
    return g_timeoutMs;
}

CFtpClient2::CFtpClient2() = default;

CFtpClient2::~CFtpClient2()
{
    // Logoff runs only after a completed logon. The closes that follow still cover a control
    // socket that Connect left open without a logon, and any open data socket.
    if (m_bConnected)
        Logoff();
    CloseData();
    CloseControl();
}

bool CFtpClient2::Matches(const std::string& host, int port, const std::string& user,
                          const std::string& password) const
{
    // Unlike the reuse check in Logon, this does not compare the account, the firewall settings or
    // the logon type.
    return m_bConnected && m_strHost == host && m_nPort == port && m_strUser == user && m_strPassword == password;
}

void CFtpClient2::CloseControl()
{
    if (m_control != net::kInvalidSocket)
        m_hub.Close(m_control);
    m_control = net::kInvalidSocket;
    m_bConnected = false;
    // Dropping the queued lines and the partial tail keeps text from one connection from being
    // read as a reply on the next.
    m_strCarry.clear();
    m_lines.clear();
}

void CFtpClient2::CloseData()
{
    if (m_data != net::kInvalidSocket)
        m_hub.Close(m_data);
    m_data = net::kInvalidSocket;
}

void CFtpClient2::MarkBroken(const char* why)
{
    m_bBroken = true;
    // A stop request takes the place of the given reason. The broken flag stays set until Connect
    // clears it, and SendCommand refuses every command in the meantime.
    m_strReply = Stopped() ? "Transfer stopped" : why;
    m_nReplyCode = 0;
}

void CFtpClient2::SetStopFlag(const std::atomic<bool>* stop)
{
    m_hub.SetStopFlag(stop);
}

bool CFtpClient2::Stopped() const
{
    return m_hub.StopRequested();
}

bool CFtpClient2::Connect(const std::string& host, int port)
{
    CloseControl();
    // Only a new Connect clears the broken state, so this is the one way back to working commands.
    m_bBroken = false;
    if (port < 1 || port > 65535)
    {
        m_strReply = "Network error";
        return false;
    }
    int error = 0;
    m_control = m_hub.ConnectTo(host, static_cast<uint16_t>(port), TimeoutMs(), &error);
    if (m_control == net::kInvalidSocket)
    {
        // Running out of descriptors, buffers or memory counts as failing to create a socket;
        // every other error counts as failing to connect.
        bool noSocket = error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
        m_eFailedStep = noSocket ? FailedStep::kSocket : FailedStep::kConnect;
        m_strReply = StrFormat("Network error %d", error);
        return false;
    }
    // The peer's address is kept because passive data connections go to it, not to the address
    // given in the PASV reply.
    if (!net::PeerAddress(m_control, &m_nPeerAddress))
    {
        CloseControl();
        m_strReply = "Network error";
        return false;
    }
    return true;
}

// Receives what the control socket holds (waiting up to timeoutMs for the
// first byte) and cuts it into lines; an unterminated tail waits for the
// rest. False when the wait timed out or the connection ended.
bool CFtpClient2::ReceiveControl(int timeoutMs)
{
    if (m_control == net::kInvalidSocket)
        return false;
    int err = m_hub.WaitReadable(m_control, timeoutMs);
    if (err != 0)
        return false;
    char buf[kControlReceive + 1];
    int error = 0;
    long n = m_hub.Receive(m_control, buf, kControlReceive, &error);
    // There was nothing to read after all. This returns true with no new lines, and ReadLine loops
    // until its deadline.
    if (n < 0 && error == net::kErrWouldBlock)
        return true;
    if (n <= 0)
    {
        // The server closed: a last unterminated line still counts.
        if (!m_strCarry.empty())
            m_lines.push_back(m_strCarry);
        CloseControl();
        return false;
    }
    m_strCarry.append(buf, static_cast<size_t>(n));
    size_t start = 0;
    // Each LF ends a line and one CR before it is removed. For example, "220 Hi\r\n230-" gives the
    // line "220 Hi" and keeps "230-" as the tail.
    for (size_t lf; (lf = m_strCarry.find('\n', start)) != std::string::npos; start = lf + 1)
    {
        size_t end = lf;
        if (end > start && m_strCarry[end - 1] == '\r')
            --end;
        m_lines.push_back(m_strCarry.substr(start, end - start));
    }
    m_strCarry.erase(0, start);
    // The tail has no LF yet. Once it grows past kMaxReplyLine it is taken as a line that never
    // ends, and the connection is dropped.
    if (m_strCarry.size() > kMaxReplyLine)
    {
        CloseControl();
        return false;
    }
    return true;
}

bool CFtpClient2::DiscardStaleReplies()
{
    // Lines and bytes still waiting belong to earlier exchanges. Dropping them stops a late reply
    // from being read as the answer to the next command.
    m_lines.clear();
    size_t dropped = m_strCarry.size();
    m_strCarry.clear();
    while (m_control != net::kInvalidSocket && m_hub.WaitReadable(m_control, 0) == 0)
    {
        char buf[kControlReceive];
        int error = 0;
        long n = m_hub.Receive(m_control, buf, sizeof buf, &error);
        // When the server has closed or the receive failed, the socket is closed but true is still
        // returned, so the following SendLine fails with "Network error".
        if (n == 0 || (n < 0 && error != net::kErrWouldBlock))
        {
            CloseControl();
            break;
        }
        if (n < 0)
            break;
        dropped += static_cast<size_t>(n);
        if (dropped > kMaxStaleBytes)
        {
            MarkBroken("The server keeps sending unasked replies");
            return false;
        }
    }
    return true;
}

bool CFtpClient2::ReadLine(std::string& line, Clock::time_point deadline)
{
    while (m_lines.empty())
    {
        if (m_control == net::kInvalidSocket)
            return false;
        // ReceiveControl closes the socket when the connection ends, so a socket that is still
        // open means the wait timed out.
        if (!ReceiveControl(Remaining(deadline)) && m_lines.empty())
        {
            if (m_control != net::kInvalidSocket)
                MarkBroken("Timed out waiting for a reply");
            else
                MarkBroken("Connection closed by the server");
            return false;
        }
        // ReceiveControl returns true after a would-block with no lines. This check stops such
        // empty rounds from running past the deadline.
        if (Remaining(deadline) == 0 && m_lines.empty())
        {
            MarkBroken("Timed out waiting for a reply");
            return false;
        }
    }
    line = m_lines.front();
    m_lines.pop_front();
    return true;
}

// One whole reply, multi-line ones included, within one time-out and
// kMaxReplyLines lines: a server that keeps sending "150-" lines or an
// endless greeting ends here.
bool CFtpClient2::ReadReply()
{
    // One deadline covers every line of the reply, so a slow multi-line reply cannot stretch the
    // wait line by line.
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(TimeoutMs());
    std::string line;
    if (!ReadLine(line, deadline))
        return false;
    auto setReply = [&](const std::string& text) {
        m_strReply = text;
        // The code is the first three characters when all three are digits, so "230 OK" gives 230.
        // "hello" gives 0, which the caller treats as a broken conversation.
        m_nReplyCode = text.size() >= 3 && std::isdigit(static_cast<unsigned char>(text[0])) &&
                               std::isdigit(static_cast<unsigned char>(text[1])) &&
                               std::isdigit(static_cast<unsigned char>(text[2]))
                           ? std::atoi(text.substr(0, 3).c_str())
                           : 0;
    };
    setReply(line);
    if (m_nReplyCode == 0)
    {
        // Not a reply line at all: the conversation is out of step.
        MarkBroken("Invalid reply from the server");
        return false;
    }
    if (line.size() < 4 || line[3] != '-')
        return true;
    std::string code = line.substr(0, 3);
    for (int lines = 1;; ++lines)
    {
        if (lines > kMaxReplyLines)
        {
            MarkBroken("Reply too long");
            return false;
        }
        if (!ReadLine(line, deadline))
            return false;
        // Only a line with the same code followed by a blank ends the reply. For "230-Welcome",
        // "more text", "230 Done", the reply ends at the third line and its text is "230 Done".
        if (line.size() > 3 && line[3] == ' ' && line.compare(0, 3, code) == 0)
        {
            setReply(line);
            return true;
        }
    }
}

bool CFtpClient2::SendLine(const std::string& text)
{
    // Empty text sends nothing. This lets SendCommand with an empty command only read a reply.
    if (text.empty())
        return true;
    if (m_control == net::kInvalidSocket)
    {
        m_strReply = "Network error";
        return false;
    }
    std::string line = text + "\r\n";
    int err = m_hub.SendAll(m_control, line.data(), line.size(), TimeoutMs());
    if (err != 0)
    {
        // The socket is closed first, and MarkBroken then records the reason.
        CloseControl();
        MarkBroken("Network error");
        return false;
    }
    return true;
}

bool CFtpClient2::SendCommand(const std::string& command, int expectedDigit)
{
    // While broken, the client sends nothing and keeps the reply text that MarkBroken set.
    if (m_bBroken)
        return false;
    if (!IsSafeFtpArgument(command))
    {
        m_strReply = "Command refused: it holds a line break or NUL";
        m_nReplyCode = 0;
        return false;
    }
    // An empty command only reads the next reply, as for the greeting. Nothing is discarded then,
    // so the awaited reply is kept.
    if (!command.empty())
    {
        if (!DiscardStaleReplies() || !SendLine(command))
            return false;
    }
    if (!ReadReply())
        return false;
    // The reply has been read even when its digit is not the expected one, so callers can still
    // check the code and the text.
    return GetReplyDigit() == expectedDigit;
}

std::string CFtpClient2::HostText() const
{
    // Port 21 gives the bare host; port 2121 gives "host:2121".
    return m_nPort != 21 ? StrFormat("%s:%d", m_strHost.c_str(), m_nPort) : m_strHost;
}

bool CFtpClient2::Logon(const std::string& host, int port, const std::string& user, const std::string& password,
                        const std::string& account, const std::string& firewallHost,
                        const std::string& firewallUser, const std::string& firewallPassword, int firewallPort,
                        int logonType)
{
    // With every setting unchanged on a working connection, the existing session is reused and no
    // command is sent.
    if (m_bConnected && !m_bBroken && m_strHost == host && m_nPort == port && m_strUser == user &&
        m_strPassword == password && m_strAccount == account && m_strFirewallHost == firewallHost &&
        m_strFirewallUser == firewallUser && m_strFirewallPassword == firewallPassword &&
        m_nFirewallPort == firewallPort && m_nLogonType == logonType)
        return true;
    if (m_bConnected)
        Logoff();
    m_strReply.clear();
    m_nReplyCode = 0;
    m_eFailedStep = FailedStep::kNone;
    // Keeps the real reason in m_strLogonFailure and shows "Logon failed", unless the conversation
    // broke. In that case the breakdown reason stays in the reply text.
    auto failed = [&] {
        CloseControl();
        m_strLogonFailure = m_strReply.empty() ? "no reply" : m_strReply;
        if (!m_bBroken)
            m_strReply = "Logon failed";
        return false;
    };
    if (logonType < 0 || logonType > 8)
        return failed();
    // Commands carry the host with its port when the port is not 21.
    std::string savedHost = m_strHost;
    int savedPort = m_nPort;
    m_strHost = host;
    m_nPort = port;
    std::string hostText = HostText();
    m_strHost = savedHost;
    m_nPort = savedPort;

    bool direct = logonType == 0;
    // Logon type 0 connects straight to the host. Every other type connects to the firewall host
    // and port.
    if (!Connect(direct ? host : firewallHost, direct ? port : firewallPort))
        return failed();
    // The server greeting must be a 2xx reply before any logon command is sent.
    if (!SendCommand("", 2))
        return failed();

    // Example with row 0: step 0 sends USER. A 2xx reply means logged on; a 3xx reply goes to step
    // 3, which sends PASS. After PASS a 2xx reply means logged on, and a 3xx reply goes to step 6,
    // ACCT, where 3xx fails.
    const std::vector<int>& row = kLogonRows[logonType];
    int index = 0;
    while (index >= 0)
    {
        std::string command;
        switch (row[index])
        {
        case 0: command = "USER " + user; break;
        case 1: command = "PASS " + password; break;
        case 2: command = "ACCT " + account; break;
        case 3: command = "USER " + firewallUser; break;
        case 4: command = "PASS " + firewallPassword; break;
        case 5: command = "SITE " + hostText; break;
        case 6: command = "USER " + user + "@" + hostText; break;
        case 7: command = "OPEN " + hostText; break;
        case 8: command = "USER " + firewallUser + "@" + hostText; break;
        case 9: command = "USER " + user + "@" + hostText + " " + firewallUser; break;
        case 10: command = "USER " + user + "@" + firewallUser + "@" + hostText; break;
        case 11: command = "PASS " + password + "@" + firewallPassword; break;
        }
        // The result of SendCommand is not used. The reply digit alone picks the next step, and a
        // broken conversation ends the logon.
        SendCommand(command, 2);
        if (m_bBroken)
            return failed();
        if (GetReplyDigit() == 2)
            index = row[index + 1];
        else if (GetReplyDigit() == 3)
            index = row[index + 2];
        else
            index = -1;
        if (index == -1)
            return failed();
        if (index == -2)
            break;
    }
    // The settings are stored only now, so a failed logon never matches the reuse check.
    m_bConnected = true;
    m_strHost = host;
    m_nPort = port;
    m_strUser = user;
    m_strPassword = password;
    m_strAccount = account;
    m_strFirewallHost = firewallHost;
    m_strFirewallUser = firewallUser;
    m_strFirewallPassword = firewallPassword;
    m_nFirewallPort = firewallPort;
    m_nLogonType = logonType;
    return true;
}

void CFtpClient2::Logoff()
{
    // QUIT is sent with a 1000 ms bound and no reply is read. Nothing is sent on a broken
    // conversation.
    if (m_control != net::kInvalidSocket && !m_bBroken)
    {
        std::string quit = "QUIT\r\n";
        m_hub.SendAll(m_control, quit.data(), quit.size(), 1000);
    }
    CloseData();
    CloseControl();
}

bool CFtpClient2::OpenPassiveData()
{
    if (!SendCommand("PASV", 2))
        return false;
    // "227 Entering Passive Mode (h1,h2,h3,h4,p1,p2)": only the port is taken;
    // the data connection goes to the control connection's peer.
    size_t open = m_strReply.find('(');
    size_t close = open == std::string::npos ? open : m_strReply.find(')', open);
    // The original PASV reply is kept because the reply text is replaced on failure. CFtpClient
    // shows this kept reply for a bad passive reply.
    m_strPassiveReply = m_strReply;
    auto invalid = [this] {
        m_eFailedStep = FailedStep::kPassiveReply;
        m_strReply = "Invalid passive reply";
        return false;
    };
    if (close == std::string::npos)
        return invalid();
    std::string inner = m_strReply.substr(open + 1, close - open - 1);
    std::vector<long> numbers;
    size_t pos = 0;
    while (pos <= inner.size())
    {
        size_t comma = inner.find(',', pos);
        std::string part = inner.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        char* end = nullptr;
        long v = std::strtol(part.c_str(), &end, 10);
        // An empty part fails, so a trailing comma, ",," or "()" is invalid. Each number must lie
        // between 0 and 255.
        if (part.empty() || *end != 0 || v < 0 || v > 255)
            return invalid();
        numbers.push_back(v);
        if (comma == std::string::npos)
            break;
        pos = comma + 1;
    }
    // The port is p1 times 256 plus p2. For "(10,0,0,5,19,137)", the port is 19*256+137 = 5001.
    // The four host numbers are checked but not used.
    if (numbers.size() != 6 || numbers[4] * 256 + numbers[5] == 0)
        return invalid();
    m_nDataPort = static_cast<uint16_t>(numbers[4] * 256 + numbers[5]);
    int error = 0;
    CloseData();
    m_data = m_hub.ConnectTo(DottedAddress(m_nPeerAddress), m_nDataPort, TimeoutMs(), &error);
    if (m_data == net::kInvalidSocket)
    {
        m_eFailedStep = FailedStep::kDataConnect;
        m_strReply = StrFormat("Network error %d", error);
        return false;
    }
    return true;
}

bool CFtpClient2::StartDataCommand(const std::string& command)
{
    m_eFailedStep = FailedStep::kNone;
    if (!IsSafeFtpArgument(command))
    {
        m_strReply = "Command refused: it holds a line break or NUL";
        return false;
    }
    // Binary type is set for every data command, listings included.
    if (!SendCommand("TYPE I", 2) || !OpenPassiveData())
        return false;
    // The preliminary reply is read before any data, so a refusal ends the
    // operation at once.
    if (!SendCommand(command, 1))
    {
        // A refused data command closes the data connection that was just opened.
        CloseData();
        return false;
    }
    return true;
}

bool CFtpClient2::TransferFile(const std::string& remotePath, const std::string& localPath, bool get, bool passive,
                               int64_t maxBytes)
{
    m_eFailedStep = FailedStep::kNone;
    fsys::File local;
    // A download creates the local file for exclusive writing. An upload reads the file while
    // others are kept from writing to it.
    unsigned flags = get ? fsys::modeCreate | fsys::modeWrite | fsys::shareExclusive
                         : fsys::modeRead | fsys::shareDenyWrite;
    // The local file is opened first, so a failure here sends nothing to the server.
    if (!local.Open(localPath, flags))
    {
        m_strReply = "Unable to open file on local machine";
        return false;
    }
    std::string path = remotePath;
    std::string scheme = path.substr(0, 6);
    for (char& ch : scheme)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (path.size() >= 7 && scheme == "ftp://")
    {
        size_t slash = path.find('/', 7);
        if (slash != std::string::npos)
            path = path.substr(slash);
    }
    if (!StartDataCommand((get ? "RETR " : "STOR ") + path))
        return false;

    bool dataOk = true;
    std::vector<char> buffer(kDataBlock);
    int timeout = TimeoutMs();
    if (get)
    {
        int64_t received = 0;
        dataOk = ReceiveData([&](const char* data, size_t n) {
            received += static_cast<int64_t>(n);
            // A negative maxBytes means no limit.
            if (maxBytes >= 0 && received > maxBytes)
            {
                // The server sends more than the file has: it is not this file.
                MarkBroken("More data than the listed size");
                return false;
            }
            if (local.Write(data, static_cast<int64_t>(n)))
                return true;
            m_eFailedStep = FailedStep::kLocalFile;
            return false;
        });
        // The sink sets kLocalFile when a write fails. Every other failure of the receive counts
        // as a data transfer failure.
        if (!dataOk && m_eFailedStep == FailedStep::kNone)
            m_eFailedStep = FailedStep::kDataTransfer;
    }
    else
    {
        for (;;)
        {
            // The stop flag is checked before each block is read, so a stop takes effect within
            // one block.
            if (Stopped())
            {
                MarkBroken("Transfer stopped");
                dataOk = false;
                break;
            }
            int64_t n = local.Read(buffer.data(), static_cast<int64_t>(buffer.size()));
            if (n < 0)
            {
                m_eFailedStep = FailedStep::kLocalFile;
                dataOk = false;
                break;
            }
            if (n == 0)
                break;
            if (m_hub.SendAll(m_data, buffer.data(), static_cast<size_t>(n), timeout) != 0)
            {
                m_eFailedStep = FailedStep::kDataTransfer;
                MarkBroken("Network error");
                dataOk = false;
                break;
            }
        }
    }
    // Closing the data connection ends an upload for the server, so this must happen before the
    // final reply is read.
    CloseData();
    bool closed = local.Close();
    // A broken conversation reads no final reply, because what arrives next could belong to
    // anything.
    if (m_bBroken)
        return false;
    // The final reply: 2xx confirms the transfer.
    bool confirmed = ReadReply() && GetReplyDigit() == 2;
    // Success needs clean data, a successful close of the local file and a 2xx final reply.
    return dataOk && closed && confirmed;
}

bool CFtpClient2::ReceiveData(const std::function<bool(const char*, size_t)>& sink)
{
    std::vector<char> buffer(kDataBlock);
    const auto period = std::chrono::milliseconds(TimeoutMs());
    // In each period of one time-out, at least kMinBytesPerTimeout bytes must arrive, or the data
    // must end.
    Clock::time_point periodEnd = Clock::now() + period;
    int64_t periodBytes = 0;
    for (;;)
    {
        if (m_hub.WaitReadable(m_data, Remaining(periodEnd)) != 0)
        {
            MarkBroken("Timed out receiving data");
            return false;
        }
        int error = 0;
        long n = m_hub.Receive(m_data, buffer.data(), buffer.size(), &error);
        if (n < 0 && error == net::kErrWouldBlock)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!sink(buffer.data(), static_cast<size_t>(n)))
            return false;
        periodBytes += n;
        // A period ends early once 64 KiB have arrived. With a 20000 ms time-out, only 30 KiB in
        // 20 s breaks the transfer as too slow.
        if (Clock::now() >= periodEnd || periodBytes >= kMinBytesPerTimeout)
        {
            if (periodBytes < kMinBytesPerTimeout)
            {
                MarkBroken("Data arrives too slowly");
                return false;
            }
            periodEnd = Clock::now() + period;
            periodBytes = 0;
        }
    }
}

int CFtpClient2::ListDirectory(const std::string& path)
{
    m_bListingRefused = false;
    m_bListingSucceeded = false;
    // TakeListSlot returns -1 when it has no slot to give, and nothing is sent then.
    int slot = TakeListSlot();
    if (slot < 0)
        return -1;
    // The folder is entered first and listed without an argument: servers
    // read a LIST argument in their own ways (split at blanks, taken as a
    // pattern, braces expanded), but take a CWD path as it stands.
    if (!SendCommand("CWD " + path, 2))
    {
        // Only a 5xx reply on a working conversation counts as refused. The slot is returned
        // either way, with no text set.
        m_bListingRefused = !m_bBroken && (GetReplyDigit() == 5);
        return slot;
    }
    std::string text;
    // The slot gets text only when the listing succeeded. The server stays in the folder that CWD
    // entered.
    if (ListText("", &text))
        SetListSlotText(slot, std::move(text));
    return slot;
}

bool CFtpClient2::ListText(const std::string& path, std::string* text)
{
    m_bListingRefused = false;
    m_bListingSucceeded = false;
    text->clear();
    // An empty path sends a bare LIST.
    if (!StartDataCommand(path.empty() ? "LIST" : "LIST " + path))
    {
        m_bListingRefused = !m_bBroken && (GetReplyDigit() == 5);
        return false;
    }
    bool ok = ReceiveData([&](const char* data, size_t n) {
        // Bytes are appended only up to kMaxListingBytes. Reaching the cap returns false, which
        // stops the receive.
        text->append(data, std::min(n, kMaxListingBytes - text->size()));
        return text->size() < kMaxListingBytes;
    });
    // A receive that stopped below the cap is a data transfer failure; stopping at the cap is not.
    if (!ok && text->size() < kMaxListingBytes)
        m_eFailedStep = FailedStep::kDataTransfer;
    CloseData();
    if (text->size() >= kMaxListingBytes)
    {
        // An endless listing stops at the cap: its entries still count, but
        // it is not known to be complete, and the client is out of step.
        MarkBroken("Listing too long");
        return true;
    }
    // A second 1xx reply is read past, so the 2xx or error reply that follows is the one judged.
    if (m_bBroken || !ReadReply() || (GetReplyDigit() == 1 && !ReadReply()))
    {
        text->clear();
        return false;
    }
    // Success needs both a clean receive and a 2xx reply. Otherwise the partial text is dropped.
    m_bListingSucceeded = ok && GetReplyDigit() == 2;
    if (!m_bListingSucceeded)
        text->clear();
    return m_bListingSucceeded;
}
