// A small scripted FTP server for protocol faults a real server will not
// produce. It serves an in-memory set of files (folders are the paths'
// parents) for any user and password, and misbehaves as its fault mode
// says. CWD takes its argument literally, as real servers do; LIST reads its
// argument the way its list style says (the ways real servers differ).
// Runs on its own threads on 127.0.0.1 with a free port; everything stops
// when the object goes.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport
{
class FakeFtpServer
{
public:
    enum class Fault
    {
        None,
        SplitGreeting,      // the greeting arrives in two pieces
        MultiLineGreeting,  // "220-" lines, a line of under 4 characters, then "220 "
        NoGreeting,         // accepts and says nothing
        DropAfter150,       // RETR: 150, then both connections close
        EarlyDataClose226,  // RETR: half the data, close, then 226
        Reply426,           // RETR: all data, then 426
        ForeignPasvAddress, // PASV names another host (the right port)
        GarbagePasv,        // PASV reply without brackets
        StaleReplyAfterLogon, // "226 Transfer complete." follows the 230 unasked
        RefuseDelete,       // DELE: 550 although the file stays listed
        SilentData,         // RETR and LIST: 150, then neither data nor close
        ListNoPreliminary,  // LIST of a missing path: data connection accepted, 550 only after a delay
        TrickleData,        // RETR: one byte a second
        EndlessPreliminary, // RETR: a "150-" line every 500 ms, never the last line
        EndlessGreeting,    // "220-" lines every 100 ms, never the last line
        DataPastSize,       // RETR: the file, then more data without end
        EndlessListing,     // LIST: listing lines without end
        TooManyConnections, // greets with "421 Too many connections" and closes
        WrongPassword,      // PASS: "530 Login incorrect."
    };

    // How LIST reads its argument (without one it lists the current folder).
    enum class ListStyle
    {
        Literal,        // the path as given (pyftpdlib)
        SplitAtBlanks,  // each blank-separated word is a path of its own (Pure-FTPd)
        Pattern,        // shell patterns: * ? [...] (ProFTPD, Pure-FTPd)
        Braces,         // {a,b} alternatives are expanded (vsftpd)
    };

    explicit FakeFtpServer(Fault fault = Fault::None, ListStyle style = ListStyle::Literal);
    ~FakeFtpServer();
    FakeFtpServer(const FakeFtpServer&) = delete;
    FakeFtpServer& operator=(const FakeFtpServer&) = delete;

    int Port() const { return m_nPort; }
    void AddFile(const std::string& path, const std::string& content);
    // A raw line (without CR LF) sent first in every listing, as some
    // servers send lines no file stands behind.
    void AddListingLine(const std::string& line);
    // Every command line received so far, in order.
    std::vector<std::string> Commands();
    // Whether any received command line starts with the text.
    bool Received(const std::string& prefix);
    // Control connections accepted so far.
    int Connections() const { return m_nConnections; }

private:
    void AcceptLoop();
    void Serve(int fd);
    // The listing LIST sends for the argument in the current folder ("" when
    // nothing matches).
    std::string Listing(const std::string& cwd, const std::string& arg);

    Fault m_fault;
    ListStyle m_style;
    int m_listen = -1;
    int m_nPort = 0;
    std::atomic<bool> m_bStop{false};
    std::atomic<int> m_nConnections{0};
    std::thread m_acceptThread;
    std::mutex m_mutex;
    std::vector<std::thread> m_sessions;
    std::vector<int> m_openFds;
    std::map<std::string, std::string> m_files;
    std::string m_strExtraListing;
    std::vector<std::string> m_commands;
};
} // namespace testsupport
