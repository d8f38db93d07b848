// Spawn, SpawnMinimized and KillProcess with real programs.
#include "app_command_link_fixture.h"
#include "platform/sys/process_spawn.h"
#include "support/end_at_exit.h"

#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
void WriteScript(const std::string& path, const std::string& body)
{
    testsupport::WriteFile(path, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0755);
}

bool WaitForFile(const std::string& path, const std::string& content = "")
{
    for (int i = 0; i < 1000; ++i)
    {
        if (std::filesystem::exists(path) && (content.empty() || testsupport::ReadFile(path) == content))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool Alive(int pid) { return std::filesystem::exists("/proc/" + std::to_string(pid)); }
} // namespace

TEST_F(AppWithCommandLink, SpawnStartsAProgramWithOneWholeArgumentAndNoInheritedSockets)
{
    const std::string out = dir / "out.txt";
    // Writes its argument count, its first argument and every socket it holds.
    WriteScript(dir / "probe.sh", "{ printf '%s|%s|' \"$#\" \"$1\"; ls -l /proc/$$/fd | grep -c socket; } > '" + out +
                                      ".tmp'\nmv '" + out + ".tmp' '" + out + "'\n");
    std::string reply = Run("C 1 2 3 Spawn Command=" + (dir / "probe.sh") + ";Parameters=one  two   three;");
    EXPECT_EQ(reply.rfind("R2 1 2 3 Spawn Successfully completed. Process Handle: ", 0), 0u) << reply;
    int pid = std::stoi(reply.substr(reply.rfind(' ') + 1));
    EXPECT_GT(pid, 0);
    ASSERT_TRUE(WaitForFile(out));
    EXPECT_EQ(testsupport::ReadFile(out), "1|one  two   three|0\n");

    // The tick reaps it: no zombie stays.
    for (int i = 0; i < 1000 && Alive(pid); ++i)
    {
        app.ReapChildren();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(Alive(pid));
    EXPECT_EQ(sys::SpawnedChildrenRunning(), 0);
}

TEST_F(AppWithCommandLink, SpawnFailuresAnswerTheirTexts)
{
    EXPECT_EQ(Run("C 1 2 3 Spawn Command=/no/such/program;Parameters=x"),
              "R0 1 2 3 Spawn Error: File or path is not found. /no/such/program");
    testsupport::WriteFile(dir / "plain.txt", "not a program");
    EXPECT_EQ(Run("C 1 2 3 Spawn Command=" + (dir / "plain.txt")),
              "R0 1 2 3 Spawn Error: Specified file is not executable or has invalid executable-file format.");
    chmod((dir / "plain.txt").c_str(), 0755);
    EXPECT_EQ(Run("C 1 2 3 Spawn Command=" + (dir / "plain.txt")),
              "R0 1 2 3 Spawn Error: Specified file is not executable or has invalid executable-file format.");
    EXPECT_EQ(Run("C 1 2 3 Spawn Parameters=x"), "R0 1 2 3 Spawn Error: File or path is not found. ");
}

TEST_F(AppWithCommandLink, KillProcessEndsExactlyOneNamedProcess)
{
    // Two copies of sleep under a name no other process has.
    const std::string name = "cvkill" + std::to_string(getpid());
    const std::string program = dir / name;
    std::filesystem::copy_file("/bin/sleep", program);
    int pids[2] = {0, 0};
    ASSERT_EQ(sys::SpawnNoWait(program, {program, "60"}, &pids[0]), 0);
    testsupport::EndAtExit end0(pids[0], name);  // should a check below fail
    ASSERT_EQ(sys::SpawnNoWait(program, {program, "60"}, &pids[1]), 0);
    testsupport::EndAtExit end1(pids[1], name);
    for (int i = 0; i < 500; ++i)  // until both run the copied program
    {
        std::string r = Run("C 0 0 0 NOOP");
        (void)r;
        if (std::filesystem::read_symlink("/proc/" + std::to_string(pids[0]) + "/exe").filename() == name &&
            std::filesystem::read_symlink("/proc/" + std::to_string(pids[1]) + "/exe").filename() == name)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    // Names are compared without case.
    EXPECT_EQ(Run("C 1 2 3 KillProcess ProcessName=" + name.substr(0, 2) + "KILL" + name.substr(6)),
              "R2 1 2 3 Spawn Successfully completed. Process Handle: 0");
    app.ReapChildren();
    for (int i = 0; i < 500 && sys::SpawnedChildrenRunning() == 2; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        app.ReapChildren();
    }
    EXPECT_EQ(sys::SpawnedChildrenRunning(), 1);
    EXPECT_NE(Alive(pids[0]), Alive(pids[1]));

    EXPECT_EQ(Run("C 1 2 4 KillProcess ProcessName=" + name), "R2 1 2 4 Spawn Successfully completed. Process Handle: 0");
    for (int i = 0; i < 500 && sys::SpawnedChildrenRunning() > 0; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        app.ReapChildren();
    }
    EXPECT_FALSE(Alive(pids[0]));
    EXPECT_FALSE(Alive(pids[1]));

    EXPECT_EQ(Run("C 1 2 5 KillProcess ProcessName=" + name),
              "R0 1 2 5 Kill Process Error: Error Code: 603 Process was not currently running.");
    EXPECT_EQ(Run("C 1 2 6 KillProcess ProcessName="), "R0 1 2 6 Kill Process Error: Error Code: 632 Invalid process name.");
    EXPECT_EQ(Run("C 1 2 7 KillProcess ProcessName=" + std::string(261, 'x')),
              "R0 1 2 7 Kill Process Error: Error Code: 632 Invalid process name.");
}

TEST_F(AppWithCommandLink, SpawnMinimizedRunsTheProgramThroughTwoScripts)
{
    const std::string out = dir / "marker.txt";
    WriteScript(dir / "marker.sh", "pwd > '" + out + ".tmp'\nprintf '%s,' \"$@\" >> '" + out + ".tmp'\nmv '" + out +
                                       ".tmp' '" + out + "'\n");
    std::string reply =
        Run("C 1 2 3 SpawnMinimized Command=" + (dir / "marker.sh") + ";Parameters=hello world \"two words\" $(touch pwned) `touch pwned` & touch pwned;StartOptions=/MIN");
    EXPECT_EQ(reply.rfind("R2 1 2 3 Spawn Successfully completed. Process Handle: ", 0), 0u) << reply;
    EXPECT_TRUE(std::filesystem::exists(dir / "markerbat1.bat"));
    EXPECT_TRUE(std::filesystem::exists(dir / "markerbat2.bat"));
    ASSERT_TRUE(WaitForFile(out));
    // It ran in its own folder, with the parameters as a command line.
    // Blanks separate the words, double quotes group them, and shell characters
    // stay plain text: nothing else runs.
    EXPECT_EQ(testsupport::ReadFile(out), std::filesystem::canonical(dir.Path()).string() +
                                              "\nhello,world,two words,$(touch,pwned),`touch,pwned`,&,touch,pwned,");
    EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));

    // Scripts that cannot be written: the early end answers only this.
    reply = Run("C 1 2 4 SpawnMinimized Command=" + (dir / "no/such/folder/x.sh"));
    EXPECT_EQ(reply, "R0 1 2 4 Spawn Minimized Failed to create bat file.");
}
