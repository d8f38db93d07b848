#include "support/py_ftp_server.h"

#include "support/port_printing_process.h"
#include "support/test_paths.h"

namespace testsupport
{
PyFtpServer::PyFtpServer(double idleSeconds, bool refuseReplace)
{
    std::vector<std::string> args = {"/usr/bin/python3", SourceDir() + "/tests/support/ftp_server.py",
                                     Root(), User(), Password(), std::to_string(idleSeconds)};
    if (refuseReplace)
        args.push_back("no-replace");
    m_nPort = StartPortPrintingProcess(args, &m_pid);
}

PyFtpServer::~PyFtpServer()
{
    StopProcess(m_pid);
}

std::string PyFtpServer::Url(const std::string& path) const
{
    return "ftp://127.0.0.1:" + std::to_string(m_nPort) + "/|" + User() + "|" + Password() + "|/" + path;
}
} // namespace testsupport
