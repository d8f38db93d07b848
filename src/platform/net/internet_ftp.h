// The Internet-FTP layer the older local-or-FTP file stages its copies
// through, on libcurl. One connection is one curl easy handle: it logs on
// when it is made (so a wrong password fails there), keeps its control
// connection between operations and logs on again by itself when the server
// dropped it. Paths on the server are given as text and percent-encoded here,
// never left to curl's own URL guessing; the data connection goes to the
// control connection's peer whatever the PASV reply names. Every connect and
// response wait is bounded by the time-out, and a transfer that stalls (less
// than 512 bytes a second over a time-out's span) is given up.
#pragma once

#include <cstdint>
#include <string>

namespace net
{
class InternetFtpConnection
{
public:
    InternetFtpConnection();
    ~InternetFtpConnection();
    InternetFtpConnection(const InternetFtpConnection&) = delete;
    InternetFtpConnection& operator=(const InternetFtpConnection&) = delete;

    // Connects and logs on. An empty user logs on anonymously.
    bool Connect(const std::string& server, uint16_t port, const std::string& user, const std::string& password,
                 bool passive, int timeoutMs);
    bool IsConnected() const { return m_pCurl != nullptr; }
    // Downloads to a local file (Windows-style or POSIX name), replacing it.
    // A failed download leaves no partial file behind, and a file that was
    // there before as it was (the data goes to a temporary beside it first).
    bool GetFile(const std::string& remotePath, const std::string& localPath, bool ascii);
    // Uploads a local file, replacing the remote one.
    bool PutFile(const std::string& localPath, const std::string& remotePath, bool ascii);
    bool CreateDirectory(const std::string& remotePath);
    // RNFR and RNTO; whether an existing target is replaced is the server's choice.
    bool Rename(const std::string& from, const std::string& to);
    void Close();

    // The last operation's error: 0 when it succeeded, else libcurl's code.
    int LastError() const { return m_nError; }
    // A description of the last error ("" when none).
    const std::string& LastErrorText() const { return m_strErrorText; }
    // The server's last reply, every line of it, and its code (0 when none).
    const std::string& LastResponse() const { return m_strResponse; }
    int LastResponseCode() const { return m_nResponseCode; }
    // The server said the file of the last transfer does not exist (550).
    bool RemoteFileMissing() const;

private:
    struct LocalFile;
    // Runs the prepared transfer on the handle and records its outcome.
    bool Perform(const std::string& remotePath);
    bool Quote(const std::string& first, const std::string& second);
    static size_t OnHeader(char* data, size_t size, size_t count, void* self);

    void* m_pCurl = nullptr;  // the easy handle
    void* m_pMulti = nullptr; // drives it and keeps its control connection
    int m_nControl = -1;      // the control connection's socket between operations
    std::string m_strBaseUrl; // "ftp://host:port"
    int m_nTimeoutMs = 20000;
    int m_nError = 0;
    std::string m_strErrorText;
    std::string m_strResponse;
    std::string m_strPending; // lines of the reply being received
    int m_nResponseCode = 0;
    char m_errorBuffer[256] = {};
};

// A path on an FTP server as the path part of an "ftp://" URL: every byte
// other than letters, digits, "-._~" and inner '/' percent-encoded, and a
// leading '/' as "%2F", so that the server sees exactly the path given.
std::string EncodeFtpUrlPath(const std::string& remotePath);
} // namespace net
