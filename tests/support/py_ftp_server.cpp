/*
 * Starts the Python FTP server helper with a root, credentials and an idle time-out, plus optional
 * extra users and a command log, and parses that log back.
 */
#include "support/py_ftp_server.h"

#include "support/port_printing_process.h"
#include "support/test_paths.h"

#include <sstream>
#include <sys/stat.h>

namespace testsupport
{
namespace
{
constexpr const char* kCommandLog = "commands.log";
} // namespace

PyFtpServer::PyFtpServer(double idleSeconds, bool refuseReplace)
    : PyFtpServer(PyFtpOptions{.idleSeconds = idleSeconds, .refuseReplace = refuseReplace})
{
}

PyFtpServer::PyFtpServer(const PyFtpOptions& options)
{
    std::vector<std::string> args = {"/usr/bin/python3", SourceDir() + "/tests/support/ftp_server.py",
                                     Root(), User(), Password(), std::to_string(options.idleSeconds)};
    if (options.refuseReplace)
        args.push_back("no-replace");
    for (const PyFtpUser& user : options.moreUsers)
    {
        // Each extra user's home folder is made inside m_root before the server starts; mkdir on
        // an existing folder fails without effect.
        const std::string home = m_root / user.name;
        mkdir(home.c_str(), 0755);
        args.push_back("user=" + user.name + ":" + user.password + ":" + home);
    }
    if (options.logCommands)
        args.push_back("command-log=" + (m_state / kCommandLog));
    m_nPort = StartPortPrintingProcess(args, &m_pid);
}

PyFtpServer::~PyFtpServer()
{
    StopProcess(m_pid);
}

std::string PyFtpServer::Url(const std::string& path) const
{
    // Fields are separated by '|': the address with its port, then the user, the password, and the
    // path after a slash.
    return "ftp://127.0.0.1:" + std::to_string(m_nPort) + "/|" + User() + "|" + Password() + "|/" + path;
}

std::vector<ReceivedCommand> PyFtpServer::ReceivedCommands() const
{
    std::vector<ReceivedCommand> commands;
    std::istringstream log(ReadFile(m_state / kCommandLog));
    for (std::string line; std::getline(log, line);)
    {
        const size_t blank = line.find(' ');
        // Each log line splits at its first blank into verb and argument; lines without a blank
        // are dropped.
        if (blank != std::string::npos)
            commands.push_back({line.substr(0, blank), line.substr(blank + 1)});
    }
    return commands;
}
} // namespace testsupport
