// A real FTP server (Debian's pyftpdlib) for the tests: started on 127.0.0.1
// with a free port, serving a temporary folder for one user, and stopped
// when the object goes.
#pragma once

#include "support/temp_dir.h"

#include <string>
#include <sys/types.h>

namespace testsupport
{
class PyFtpServer
{
public:
    // idleSeconds: the server drops control connections idle that long.
    // refuseReplace: RNTO onto an existing name fails instead of replacing it.
    explicit PyFtpServer(double idleSeconds = 300, bool refuseReplace = false);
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

private:
    TempDir m_root;
    pid_t m_pid = -1;
    int m_nPort = 0;
};
} // namespace testsupport
