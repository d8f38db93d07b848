// The rewrite of an INI file on an FTP server whose look-up fails, whose
// upload breaks on the way or whose rename into place is refused (a proxy
// injects the faults), and the mode a local rewrite keeps.
#include "core/ini_cache.h"

#include "support/ftp_fault_proxy.h"
#include "support/shared_ftp_server.h"
#include "support/private_temp_base.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <vector>

using testsupport::FtpFaultProxy;
using testsupport::PyFtpServer;
using testsupport::RenameFault;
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

// The names in a folder.
std::set<std::string> NamesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}
} // namespace

// A rewrite that fails on the way leaves the old file in place with every
// line, and nothing beside it. The refused renames onto the file are those
// of the side copy: the first stands for a server that refuses to rename
// over a file, the second is the rename into place once the file was moved
// aside.
TEST_P(IniCacheFtp, ARewriteWhoseLookUpUploadOrFinalRenameFailsKeepsTheOldFile)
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
        std::vector<int> refusedRenames;
    };
    for (const Case& c : {Case{"every listing fails", 1, -1, {}},
                          Case{"the upload is cut after 20 bytes", 0, 20, {}},
                          Case{"the upload is cut at once", 0, 0, {}},
                          Case{"the rename into place is refused", 0, -1, {1, 2}}})
    {
        FtpFaultProxy proxy(server.Port(), c.failListEvery, c.cutUploadAfter, 0,
                            RenameFault{"station.ini", c.refusedRenames});
        ASSERT_TRUE(proxy.Running());
        const std::string name = WithPort(url, proxy.Port());
        CIniCache ini;
        // The file is read whole (no listing); only the changed key is in memory.
        ASSERT_EQ(ini.GetIntFile("Cache", "MaxCacheAgeInHours", -1, name, false), 26) << c.what;
        ini.WriteIntFile("Cache", "MaxCacheAgeInHours", 48, name);
        EXPECT_FALSE(ini.Flush(name, false)) << c.what << ": a rewrite that never took the file's place";
        EXPECT_TRUE(ini.IsDirty(name)) << c.what;
        EXPECT_EQ(ReadFile(local), kStation) << c.what;
        EXPECT_EQ(testsupport::ReadFilesIn(server.Shared()), kStation) << c.what << ": a side copy was left";
        EXPECT_EQ(NamesIn(server.Shared()), std::set<std::string>{"station.ini"}) << c.what;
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

// A server that refuses to rename over an existing file: the rewrite moves
// the file aside first. When the rename into place then fails (the server
// refuses the first rename onto the file itself, the proxy the second), the
// file is put back; without a fault the new file is in place, and nothing
// else is left in the folder.
TEST(IniCacheFtpNoReplace, ARewriteMovesTheFileAsideAndPutsItBackWhenTheRenameFails)
{
    testsupport::UsePrivateTempBase();
    PyFtpServer server(300, true);
    ASSERT_TRUE(server.Running());
    const std::string folder = server.Root() + "/shared";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string local = folder + "/station.ini";
    WriteFile(local, kStation);
    const std::string url = server.Url("shared/station.ini");
    {
        FtpFaultProxy proxy(server.Port(), 0, -1, 0, RenameFault{"station.ini", {2}});
        ASSERT_TRUE(proxy.Running());
        const std::string name = WithPort(url, proxy.Port());
        CIniCache ini;
        ini.WriteIntFile("Cache", "MaxCacheAgeInHours", 48, name);
        EXPECT_FALSE(ini.Flush(name, false)) << "a rewrite that never took the file's place is no success";
        EXPECT_TRUE(ini.IsDirty(name));
        EXPECT_EQ(ReadFile(local), kStation);
        EXPECT_EQ(NamesIn(folder), std::set<std::string>{"station.ini"});
    }

    CIniCache ini;
    ini.WriteIntFile("Cache", "MaxCacheAgeInHours", 48, url);
    ASSERT_TRUE(ini.Flush(url, false));
    EXPECT_FALSE(ini.IsDirty(url));
    std::string expected = kStation;
    expected.replace(expected.find("=26"), 3, "=48");
    EXPECT_EQ(ReadFile(local), expected);
    EXPECT_EQ(NamesIn(folder), std::set<std::string>{"station.ini"});
}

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
