// A proxy (tests/support/ftp_fault_proxy.py) in front of a real FTP server on
// 127.0.0.1 that injects faults: every Nth listing fails on the way ("425"),
// or every upload is cut after a number of bytes ("426"), or every listing's
// data reaches the server late (a listing then shows the folder over a span
// of time, not at one instant), or chosen renames onto a name are refused
// ("553"). Stopped when the object goes.
#pragma once

#include <string>
#include <vector>
#include <sys/types.h>

namespace testsupport
{
// Of the renames onto `name` (the target's last part), counted from 1, those
// whose ordinals are listed are refused.
struct RenameFault
{
    std::string name;
    std::vector<int> refused;
};

class FtpFaultProxy
{
public:
    // failListEvery: 0 for none. cutUploadAfter: -1 for none. lagListMs: 0
    // for none.
    FtpFaultProxy(int serverPort, int failListEvery, long cutUploadAfter = -1, int lagListMs = 0,
                  const RenameFault& failRename = {});
    ~FtpFaultProxy();
    FtpFaultProxy(const FtpFaultProxy&) = delete;
    FtpFaultProxy& operator=(const FtpFaultProxy&) = delete;

    bool Running() const { return m_nPort != 0; }
    int Port() const { return m_nPort; }

private:
    pid_t m_pid = -1;
    int m_nPort = 0;
};

// The URL with its port (the first ":PORT/" after "ftp://127.0.0.1") replaced.
std::string WithPort(const std::string& url, int port);
} // namespace testsupport
