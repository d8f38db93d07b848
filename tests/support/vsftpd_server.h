// A real vsftpd (Debian's) for the tests: a standalone server on a free
// loopback port with a configuration of its own in a temporary folder,
// serving that folder to anonymous users ("anonymous" or "ftp", any
// password) who may upload, make folders, rename and delete. vsftpd replaces
// an existing target on rename and refuses an empty user name ("530"). It
// needs root, as the CI machine runs the tests; stopped when the object goes.
#pragma once

#include "support/temp_dir.h"

#include <string>
#include <sys/types.h>

namespace testsupport
{
// A loopback port no one listens on now (another process may take it before
// it is used; vsftpd's start is then tried again).
int FreeLoopbackPort();

class VsftpdServer
{
public:
    VsftpdServer();
    ~VsftpdServer();
    VsftpdServer(const VsftpdServer&) = delete;
    VsftpdServer& operator=(const VsftpdServer&) = delete;

    bool Running() const { return m_nPort != 0; }
    int Port() const { return m_nPort; }
    // The served folder (the root anonymous users see); the server's own
    // user may not write in it, only in folders made by WritableFolder.
    const std::string& Root() const { return m_strRoot; }
    // Makes a folder in the served one that the server may write in; its
    // local path.
    std::string WritableFolder(const std::string& name) const;
    std::string User() const { return "anonymous"; }
    std::string Password() const { return "guest"; }
    // "ftp://127.0.0.1:PORT/|USER|PASSWORD|/" + path (path without leading '/').
    std::string Url(const std::string& path) const;
    // What vsftpd wrote when it failed to start.
    const std::string& StartFailure() const { return m_strFailure; }

private:
    bool Start(int port);

    TempDir m_dir;
    std::string m_strRoot;
    pid_t m_pid = -1;
    int m_nPort = 0;
    std::string m_strFailure;
};
} // namespace testsupport
