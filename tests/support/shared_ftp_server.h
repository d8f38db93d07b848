// One of two real FTP servers, both replacing an existing target on rename:
// vsftpd (anonymous users) or pyftpdlib (one user), each with a folder
// "shared" it may write in.
#pragma once

#include "support/py_ftp_server.h"
#include "support/vsftpd_server.h"

#include <memory>
#include <string>
#include <sys/stat.h>

namespace testsupport
{
class SharedFtpServer
{
public:
    explicit SharedFtpServer(bool vsftpd)
    {
        if (vsftpd)
        {
            m_vsftpd = std::make_unique<VsftpdServer>();
            if (m_vsftpd->Running())
                m_strShared = m_vsftpd->WritableFolder("shared");
        }
        else
        {
            m_py = std::make_unique<PyFtpServer>();
            m_strShared = m_py->Root() + "/shared";
            if (m_py->Running())
                mkdir(m_strShared.c_str(), 0755);
        }
    }
    bool Running() const { return m_vsftpd ? m_vsftpd->Running() : m_py->Running(); }
    std::string Why() const { return m_vsftpd ? m_vsftpd->StartFailure() : "pyftpdlib did not start"; }
    int Port() const { return m_vsftpd ? m_vsftpd->Port() : m_py->Port(); }
    std::string Url(const std::string& path) const { return m_vsftpd ? m_vsftpd->Url(path) : m_py->Url(path); }
    std::string User() const { return m_vsftpd ? m_vsftpd->User() : m_py->User(); }
    std::string Password() const { return m_vsftpd ? m_vsftpd->Password() : m_py->Password(); }
    // The local path of the shared folder.
    const std::string& Shared() const { return m_strShared; }

private:
    std::unique_ptr<VsftpdServer> m_vsftpd;
    std::unique_ptr<PyFtpServer> m_py;
    std::string m_strShared;
};

} // namespace testsupport
