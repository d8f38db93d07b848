// A real SMTP server (Debian's aiosmtpd) for the tests: started on 127.0.0.1
// with a free port, saving what it receives into a temporary folder, and
// stopped when the object goes. With a user and password it requires a
// log-in (offered without TLS).
#pragma once

#include "support/temp_dir.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport
{
class PySmtpServer
{
public:
    PySmtpServer(const std::string& user = "", const std::string& password = "");
    ~PySmtpServer();
    PySmtpServer(const PySmtpServer&) = delete;
    PySmtpServer& operator=(const PySmtpServer&) = delete;

    bool Running() const { return m_nPort != 0; }
    int Port() const { return m_nPort; }
    // "127.0.0.1:PORT"
    std::string Address() const;

    // The messages received so far (raw, as sent), in order.
    std::vector<std::string> Messages() const;
    // Sender and recipients of message i (1-based), one a line.
    std::string Envelope(int i) const;
    // The log-in attempts, "USER ok" or "USER refused" a line.
    std::string AuthLog() const;

private:
    TempDir m_out;
    pid_t m_pid = -1;
    int m_nPort = 0;
};
} // namespace testsupport
