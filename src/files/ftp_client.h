// The older FTP control-connection client: logon, single commands, DELE and
// LIST with the listing kept in the client and walked line by line. Each
// logon makes a new control connection (the old one is closed first). It runs
// on the blocking, time-bounded conversation of CFtpClient2 (every connect,
// send and reply wait bounded; data connections go to the control peer;
// names with CR, LF or NUL are never sent), but keeps no session pool and no
// listing slots of its own kind.
#pragma once

#include "files/ftp_client2.h"
#include "files/ftp_list_entry.h"
#include "files/ftp_list_parser.h"

#include <cstdint>
#include <string>

class CFtpClient
{
public:
    CFtpClient() = default;
    ~CFtpClient(); // logs off

    CFtpClient(const CFtpClient&) = delete;
    CFtpClient& operator=(const CFtpClient&) = delete;

    // Connects anew and logs on through one of the firewall schemes (0: USER,
    // PASS, ACCT). A failed logon leaves "Logon failed" in the reply text.
    bool LogOnToServer(const std::string& host, int port, const std::string& user, const std::string& password,
                       const std::string& account = "", const std::string& firewallHost = "",
                       const std::string& firewallUser = "", const std::string& firewallPassword = "",
                       int firewallPort = 0, int logonType = 0);
    // Sends QUIT without waiting and closes the connection.
    void LogOffServer();
    // Sends the command (an empty one only reads a reply); true for a 2xx reply.
    bool SendCommand(const std::string& command);
    bool DeleteRemoteFile(const std::string& path);
    // Lists the path into the client; the listing's length in bytes, 0 when
    // it failed or was empty.
    int64_t List(const std::string& path);
    // Whether the last listing was refused by the server (no such path).
    bool ListingRefused() const { return m_client.ListingRefused(); }
    bool ListingSucceeded() const { return m_client.ListingSucceeded(); }
    // Parses the next listing line that a rule recognises into the list
    // entry; false (with an empty name) at the end of the listing.
    bool GetNextListEntry();
    void FreeList();
    // Binary transfer in passive mode; get: server to local file.
    bool TransferFile(const std::string& remotePath, const std::string& localPath, bool passive, bool get);

    const FTP_LIST_ENTRY& GetListEntry() const { return m_entry; }
    // The last reply line, or the error text of the last failure: "Logon
    // failed", "Unable to create socket", "Unable to connect to server",
    // "Network error", and for a listing "Network Error" (no data connection)
    // or "Text File Error" (it broke while data came), for a transfer
    // "Unable to open file on local machine" or "File error".
    const std::string& GetReplyText() const { return m_strReply; }
    int GetReplyDigit() const { return m_client.GetReplyDigit(); }
    bool IsConnected() const { return m_client.IsConnected(); }

private:
    enum class Operation
    {
        kLogon,
        kListing,
        kTransfer,
    };
    // Takes the reply text of the operation that just ended; returns ok.
    bool Finish(Operation operation, bool ok);

    CFtpClient2 m_client;
    std::string m_strReply;
    std::string m_strListing;
    size_t m_nListPos = 0;
    FTP_LIST_ENTRY m_entry;
    CFtpListParser m_parser;
};
