// A real FTP server (Debian's pyftpdlib) for the tests: started on 127.0.0.1
// with a free port, serving a temporary folder for one user (more users
// optional, each with a home folder of its own), and stopped when the object
// goes.
#pragma once

#include "support/temp_dir.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport
{
// One more user of the server; its home is the folder of that name under
// the served folder, made when the server starts. Name and password hold no ':'.
struct PyFtpUser
{
    std::string name;
    std::string password;
};

struct PyFtpOptions
{
    // The server drops control connections idle that long.
    double idleSeconds = 300;
    // RNTO onto an existing name fails instead of replacing it.
    bool refuseReplace = false;
    std::vector<PyFtpUser> moreUsers;
    // Every command line received is kept (ReceivedCommands).
    bool logCommands = false;
};

// A command line as the server received it, passwords included.
struct ReceivedCommand
{
    std::string session; // the client's port: one per control connection
    std::string line;
};

class PyFtpServer
{
public:
    // idleSeconds: the server drops control connections idle that long.
    // refuseReplace: RNTO onto an existing name fails instead of replacing it.
    explicit PyFtpServer(double idleSeconds = 300, bool refuseReplace = false);
    explicit PyFtpServer(const PyFtpOptions& options);
    ~PyFtpServer();
    PyFtpServer(const PyFtpServer&) = delete;
    PyFtpServer& operator=(const PyFtpServer&) = delete;

    bool Running() const { return m_nPort != 0; }
    int Port() const { return m_nPort; }
    // The served folder.
    const std::string& Root() const { return m_root.Path(); }
    std::string User() const { return "player"; }
    std::string Password() const { return "Pa55word"; }
    // "ftp://127.0.0.1:PORT/|USER|PASSWORD|" + path (path without leading '/').
    std::string Url(const std::string& path) const;
    // With logCommands: the command lines received so far, in order.
    std::vector<ReceivedCommand> ReceivedCommands() const;

private:
    TempDir m_root;
    TempDir m_state; // outside the served folder: the command log
    pid_t m_pid = -1;
    int m_nPort = 0;
};
} // namespace testsupport
