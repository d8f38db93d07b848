// The systemd unit in packaging/ as systemd itself reads it: systemd-analyze
// verify finds no fault. The unit names the installed program
// (/opt/cardovelline/bin/cardovelline), which verify requires to exist, so the
// copy checked here names the program built from this tree instead; every
// other line is the unit's own.
#include "support/temp_dir.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
const char* const kInstalledProgram = "/opt/cardovelline/bin/cardovelline";

bool HasLine(const std::string& text, const std::string& line)
{
    return ("\n" + text + "\n").find("\n" + line + "\n") != std::string::npos;
}
} // namespace

TEST(ServiceUnit, PassesSystemdAnalyzeVerify)
{
    if (std::system("command -v systemd-analyze > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "systemd-analyze is not installed (Debian package systemd, see scripts/setup.sh)";
    std::string unit = testsupport::ReadFile(testsupport::SourceDir() + "/packaging/cardovelline.service");
    ASSERT_FALSE(unit.empty());
    // What the README promises of it.
    for (const char* line : {"User=cardovelline", "WorkingDirectory=/var/lib/cardovelline", "Restart=on-failure",
                             "KillSignal=SIGTERM", "Environment=QT_QPA_PLATFORM=offscreen"})
        EXPECT_TRUE(HasLine(unit, line)) << line;
    const std::string exec = std::string("ExecStart=") + kInstalledProgram;
    ASSERT_TRUE(HasLine(unit, exec));
    unit.replace(unit.find(exec), exec.size(), "ExecStart=" + testsupport::ServerBinary());

    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "cardovelline.service", unit);
    const std::string cmd = "systemd-analyze verify '" + (dir / "cardovelline.service") + "' > '" +
                            (dir / "out.txt") + "' 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << testsupport::ReadFile(dir / "out.txt");
    EXPECT_EQ(testsupport::ReadFile(dir / "out.txt"), "");
}
