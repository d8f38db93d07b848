/*
 * Launches the Python fault proxy with one argument for each enabled fault and learns its port
 * from the proxy's first output line; WithPort points a server URL at that port.
 */
#include "support/ftp_fault_proxy.h"

#include "support/port_printing_process.h"
#include "support/test_paths.h"

#include <vector>

namespace testsupport
{
FtpFaultProxy::FtpFaultProxy(int serverPort, int failListEvery, long cutUploadAfter, int lagListMs,
                             const RenameFault& failRename)
{
    std::vector<std::string> args = {"/usr/bin/python3", SourceDir() + "/tests/support/ftp_fault_proxy.py",
                                     std::to_string(serverPort)};
    if (failListEvery > 0)
        args.push_back("fail-list=" + std::to_string(failListEvery));
    if (cutUploadAfter >= 0)
        args.push_back("cut-stor=" + std::to_string(cutUploadAfter));
    if (lagListMs > 0)
        args.push_back("lag-list=" + std::to_string(lagListMs));
    if (!failRename.refused.empty())
    {
        std::string ordinals;
        for (int n : failRename.refused)
            ordinals += (ordinals.empty() ? "" : ",") + std::to_string(n);
        // Example: refused {2, 5} on the name a.mxf gives fail-rnto=2,5:a.mxf.
        args.push_back("fail-rnto=" + ordinals + ":" + failRename.name);
    }
    m_nPort = StartPortPrintingProcess(args, &m_pid);
}

FtpFaultProxy::~FtpFaultProxy()
{
    StopProcess(m_pid);
}

std::string WithPort(const std::string& url, int port)
{
    const std::string host = "ftp://127.0.0.1:";
    // URLs of any other host or scheme come back unchanged.
    if (url.compare(0, host.size(), host) != 0)
        return url;
    size_t slash = url.find('/', host.size());
    return host + std::to_string(port) + (slash == std::string::npos ? "" : url.substr(slash));
}
} // namespace testsupport
