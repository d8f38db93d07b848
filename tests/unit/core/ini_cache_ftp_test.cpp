// The rewrite of an INI file on an FTP server whose look-up fails or whose
// upload breaks on the way (a proxy injects the faults), and the mode a
// local rewrite keeps.
#include "core/ini_cache.h"

#include "support/ftp_fault_proxy.h"
#include "support/shared_ftp_server.h"
#include "support/private_temp_base.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using testsupport::FtpFaultProxy;
using testsupport::ReadFile;
using testsupport::SharedFtpServer;
using testsupport::TempDir;
using testsupport::WithPort;
using testsupport::WriteFile;

namespace
{
const std::string kStation = "; station settings, edited by hand\r\n"
                             "[Cache]\r\n"
                             "MaxCacheAgeInHours=26\r\n"
                             "; the folder cache is new\r\n"
                             "SaveFolderCacheToDisk=No\r\n"
                             "[Log]\r\n"
                             "Enable=Yes\r\n";

class IniCacheFtp : public ::testing::TestWithParam<bool>
{
};
} // namespace

TEST_P(IniCacheFtp, ARewriteWhoseLookUpFailsOrWhoseUploadBreaksKeepsEveryLine)
{
    testsupport::UsePrivateTempBase();
    SharedFtpServer server(GetParam());
    ASSERT_TRUE(server.Running()) << server.Why();
    const std::string local = server.Shared() + "/station.ini";
    WriteFile(local, kStation);
    chmod(local.c_str(), 0666);
    const std::string url = server.Url("shared/station.ini");

    struct Case
    {
        const char* what;
        int failListEvery;
        long cutUploadAfter;
    };
    for (const Case& c : {Case{"every listing fails", 1, -1}, Case{"the upload is cut after 20 bytes", 0, 20},
                          Case{"the upload is cut at once", 0, 0}})
    {
        FtpFaultProxy proxy(server.Port(), c.failListEvery, c.cutUploadAfter);
        ASSERT_TRUE(proxy.Running());
        const std::string name = WithPort(url, proxy.Port());
        CIniCache ini;
        // The file is read whole (no listing); only the changed key is in memory.
        ASSERT_EQ(ini.GetIntFile("Cache", "MaxCacheAgeInHours", -1, name, false), 26) << c.what;
        ini.WriteIntFile("Cache", "MaxCacheAgeInHours", 48, name);
        EXPECT_FALSE(ini.Flush(name, false)) << c.what;
        EXPECT_TRUE(ini.IsDirty(name)) << c.what;
        EXPECT_EQ(ReadFile(local), kStation) << c.what;
        EXPECT_EQ(testsupport::ReadFilesIn(server.Shared()), kStation) << c.what << ": a side copy was left";
    }

    // Without faults the rewrite keeps every line and changes the one key.
    CIniCache ini;
    ini.WriteIntFile("Cache", "MaxCacheAgeInHours", 48, url);
    ASSERT_TRUE(ini.Flush(url, false));
    std::string expected = kStation;
    expected.replace(expected.find("=26"), 3, "=48");
    EXPECT_EQ(ReadFile(local), expected);
    EXPECT_EQ(testsupport::ReadFilesIn(server.Shared()), expected);
}

INSTANTIATE_TEST_SUITE_P(Servers, IniCacheFtp, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Vsftpd" : "Pyftpdlib";
                         });

TEST(IniCacheLocal, ARewriteKeepsTheFileMode)
{
    TempDir dir;
    for (mode_t mode : {0600, 0640, 0644})
    {
        const std::string file = dir / ("mode" + std::to_string(mode) + ".ini");
        WriteFile(file, kStation);
        ASSERT_EQ(chmod(file.c_str(), mode), 0);
        CIniCache ini;
        ini.WriteIntFile("Log", "Enable", 0, file);
        ASSERT_TRUE(ini.Flush(file, false));
        struct stat st;
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
        EXPECT_NE(ReadFile(file).find("Enable=0"), std::string::npos);
    }
}
