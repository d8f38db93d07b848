// An FTP download into a local file that exists: the old file stays as it was
// until the whole new one is in, whatever way the transfer breaks.
#include "files/ftp_client2.h"
#include "files/ftp_file.h"
#include "support/fake_ftp_server.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using testsupport::FakeFtpServer;
using Fault = FakeFtpServer::Fault;

TEST(FtpDownloadReplace, AFailedDownloadKeepsTheFileThatWasThere)
{
    CFtpClient2::SetTimeoutMs(2000);
    struct Case
    {
        Fault fault;
        bool succeeds;
    };
    const Case cases[] = {
        {Fault::DropAfter150, false},
        {Fault::EarlyDataClose226, false},
        {Fault::Reply426, false},
        {Fault::None, true},
    };
    for (const Case& c : cases)
    {
        testsupport::TempDir dir;
        const std::string local = dir / "clip.bin";
        testsupport::WriteFile(local, "old content");
        FakeFtpServer server(c.fault);
        server.AddFile("/clip.bin", std::string(100000, 'n'));
        const std::string url = "ftp://127.0.0.1:" + std::to_string(server.Port()) + "/|user|secret|/clip.bin";
        CFTPFile file;
        EXPECT_EQ(file.CopyFile(url, local, nullptr, false, false), c.succeeds) << static_cast<int>(c.fault);
        EXPECT_EQ(testsupport::ReadFile(local), c.succeeds ? std::string(100000, 'n') : "old content")
            << static_cast<int>(c.fault);
        // Nothing but the destination is left in the folder.
        EXPECT_EQ(testsupport::ReadFilesIn(dir.Path()), testsupport::ReadFile(local)) << static_cast<int>(c.fault);
        CFTPFile::CloseAllConnections();
    }
    CFtpClient2::SetTimeoutMs(20000);
}
