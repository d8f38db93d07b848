/*
 * Runs a Python SMTP script as a child process, with a temporary folder as its first argument, and
 * reads back the files the script leaves there: N.eml and N.env for message N, and auth.log for
 * log-ins. A port of 0 means the start failed, and the destructor stops the child.
 */
#include "support/py_smtp_server.h"

#include "support/port_printing_process.h"
#include "support/test_paths.h"

#include <sys/stat.h>

namespace testsupport
{
namespace
{
bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}
} // namespace

PySmtpServer::PySmtpServer(const std::string& user, const std::string& password)
{
    std::vector<std::string> argv = {"/usr/bin/python3", SourceDir() + "/tests/support/smtp_server.py",
                                     m_out.Path()};
    if (!user.empty())
    {
        argv.push_back(user);
        argv.push_back(password);
    }
    m_nPort = StartPortPrintingProcess(argv, &m_pid);
}

PySmtpServer::~PySmtpServer()
{
    StopProcess(m_pid);
}

std::string PySmtpServer::Address() const
{
    return "127.0.0.1:" + std::to_string(m_nPort);
}

std::vector<std::string> PySmtpServer::Messages() const
{
    std::vector<std::string> out;
    // Counts up from 1 and stops at the first missing file, so a gap ends the list: with 1.eml,
    // 2.eml and 4.eml present, only two messages come back.
    for (int i = 1; Exists(m_out / (std::to_string(i) + ".eml")); ++i)
        out.push_back(ReadFile(m_out / (std::to_string(i) + ".eml")));
    return out;
}

std::string PySmtpServer::Envelope(int i) const
{
    return ReadFile(m_out / (std::to_string(i) + ".env"));
}

std::string PySmtpServer::AuthLog() const
{
    return Exists(m_out / "auth.log") ? ReadFile(m_out / "auth.log") : std::string();
}
} // namespace testsupport
