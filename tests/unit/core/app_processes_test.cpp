// Spawn, SpawnMinimized and KillProcess with real programs.
#include "app_command_link_fixture.h"
#include "platform/sys/process_spawn.h"
#include "support/end_at_exit.h"
#include "support/foreign_process.h"

#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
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

bool WaitForGone(const std::string& path)
{
    for (int i = 0; i < 1000 && std::filesystem::exists(std::filesystem::symlink_status(path)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !std::filesystem::exists(std::filesystem::symlink_status(path));
}

bool Alive(int pid) { return std::filesystem::exists("/proc/" + std::to_string(pid)); }
} // namespace

TEST_F(AppWithCommandLink, SpawnStartsAProgramWithOneWholeArgumentAndNoInheritedSockets)
{
    app.m_strSpawnAllowed = dir.Path() + "/";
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
    app.m_strSpawnAllowed = dir.Path() + "/;/no/such/program";
    EXPECT_EQ(Run("C 1 2 3 Spawn Command=/no/such/program;Parameters=x"),
              "R0 1 2 3 Spawn Error: File or path is not found. /no/such/program");
    testsupport::WriteFile(dir / "plain.txt", "not a program");
    EXPECT_EQ(Run("C 1 2 3 Spawn Command=" + (dir / "plain.txt")),
              "R0 1 2 3 Spawn Error: Specified file is not executable or has invalid executable-file format.");
    chmod((dir / "plain.txt").c_str(), 0755);
    EXPECT_EQ(Run("C 1 2 3 Spawn Command=" + (dir / "plain.txt")),
              "R0 1 2 3 Spawn Error: Specified file is not executable or has invalid executable-file format.");
    EXPECT_EQ(Run("C 1 2 3 Spawn Parameters=x"), "R0 1 2 3 Spawn Error: Unknown error.");
}

// Only the programs the station listed run: by their own name or by the
// folder they lie in directly, after ".." and links are resolved.
TEST_F(AppWithCommandLink, SpawnRunsOnlyListedPrograms)
{
    const std::string listed = dir / "listed";
    const std::string other = dir / "other";
    std::filesystem::create_directories(listed + "/sub");
    std::filesystem::create_directories(other);
    for (const std::string& folder : {listed, listed + "/sub", other})
        WriteScript(folder + "/run.sh", "touch '" + folder + "/ran'\n");
    std::filesystem::create_symlink(other + "/run.sh", listed + "/link.sh");
    WriteScript(dir / "one.sh", "touch '" + (dir / "one-ran") + "'\n");

    struct Case
    {
        std::string allowed;
        std::string command;
        std::string ranMarker; // "" when the program must not run
    };
    const Case cases[] = {
        {"", listed + "/run.sh", ""}, // the default list is empty
        {listed + "/", listed + "/run.sh", listed + "/ran"},
        {listed + "/", listed + "/sub/run.sh", ""},        // not directly in the folder
        {listed + "/", listed + "/../other/run.sh", ""},   // ".." leads out
        {listed + "/", listed + "/link.sh", ""},           // a link leads out
        {listed, listed + "/run.sh", ""},                  // a folder needs its separator
        {"listed/", "listed/run.sh", ""},                  // relative entries count for nothing
        {" /nowhere ; " + (dir / "one.sh") + " ", dir / "one.sh", dir / "one-ran"},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        std::filesystem::remove(listed + "/ran");
        std::filesystem::remove(dir / "one-ran");
        app.m_strSpawnAllowed = c.allowed;
        const std::string reply = Run("C 1 2 " + std::to_string(++n) + " Spawn Command=" + c.command);
        if (c.ranMarker.empty())
        {
            EXPECT_EQ(reply, "R0 1 2 " + std::to_string(n) + " Spawn Error: Unknown error.") << c.command;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            for (const std::string& folder : {listed, listed + "/sub", other})
                EXPECT_FALSE(std::filesystem::exists(folder + "/ran")) << c.command;
        }
        else
        {
            EXPECT_EQ(reply.rfind("R2 1 2 " + std::to_string(n) + " Spawn Successfully completed.", 0), 0u) << reply;
            EXPECT_TRUE(WaitForFile(c.ranMarker)) << c.command;
        }
    }
    // SpawnMinimized follows the same list, and writes no script for a refused program.
    app.m_strSpawnAllowed = "";
    EXPECT_EQ(Run("C 1 3 1 SpawnMinimized Command=" + listed + "/run.sh"), "R0 1 3 1 Spawn Error: Unknown error.");
    EXPECT_FALSE(std::filesystem::exists(listed + "/runbat1.bat"));
    EXPECT_NE(testsupport::ReadFilesIn(dir.Path()).find("not listed in [Cardovelline] SpawnAllowed"), std::string::npos);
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
    app.m_strSpawnAllowed = dir.Path() + "/";
    const std::string out = dir / "marker.txt";
    WriteScript(dir / "marker.sh", "pwd > '" + out + ".tmp'\nprintf '%s,' \"$@\" >> '" + out + ".tmp'\nmv '" + out +
                                       ".tmp' '" + out + "'\n");
    std::string reply =
        Run("C 1 2 3 SpawnMinimized Command=" + (dir / "marker.sh") + ";Parameters=hello world \"two words\" $(touch pwned) `touch pwned` & touch pwned;StartOptions=/MIN");
    EXPECT_EQ(reply.rfind("R2 1 2 3 Spawn Successfully completed. Process Handle: ", 0), 0u) << reply;
    ASSERT_TRUE(WaitForFile(out));
    // It ran in its own folder, with the parameters as a command line.
    // Blanks separate the words, double quotes group them, and shell characters
    // stay plain text: nothing else runs.
    EXPECT_EQ(testsupport::ReadFile(out), std::filesystem::canonical(dir.Path()).string() +
                                              "\nhello,world,two words,$(touch,pwned),`touch,pwned`,&,touch,pwned,");
    EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
    // The scripts removed themselves once they ran.
    EXPECT_TRUE(WaitForGone(dir / "markerbat1.bat"));
    EXPECT_TRUE(WaitForGone(dir / "markerbat2.bat"));

    // Scripts that cannot be written: the early end answers only this.
    app.m_strSpawnAllowed = dir / "no/such/folder/";
    reply = Run("C 1 2 4 SpawnMinimized Command=" + (dir / "no/such/folder/x.sh"));
    EXPECT_EQ(reply, "R0 1 2 4 Spawn Minimized Failed to create bat file.");
}

// Links planted at the script names are replaced, never written through, and
// no script holds the parameters (a password in them stays out of files).
TEST_F(AppWithCommandLink, SpawnMinimizedNeverWritesThroughPlantedLinksNorKeepsParameters)
{
    app.m_strSpawnAllowed = dir.Path() + "/";
    const std::string out = dir / "args.txt";
    // The program waits until the test has looked at the scripts.
    WriteScript(dir / "slow.sh", "while [ ! -e '" + (dir / "go") + "' ]; do sleep 0.05; done\nprintf '%s,' \"$@\" > '" +
                                     out + ".tmp'\nmv '" + out + ".tmp' '" + out + "'\n");
    const std::string victim = dir / "victim.txt";
    testsupport::WriteFile(victim, "keep me");
    chmod(victim.c_str(), 0600);
    std::filesystem::create_symlink(victim, dir / "slowbat1.bat");
    std::filesystem::create_symlink(victim, dir / "slowbat2.bat");

    const std::string reply = Run("C 1 2 3 SpawnMinimized Command=" + (dir / "slow.sh") +
                                  ";Parameters=-user bob -pass s3cretPW");
    EXPECT_EQ(reply.rfind("R2 1 2 3 Spawn Successfully completed.", 0), 0u) << reply;
    EXPECT_EQ(testsupport::ReadFile(victim), "keep me");
    struct stat st{};
    ASSERT_EQ(stat(victim.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    for (const char* script : {"slowbat1.bat", "slowbat2.bat"})
        if (std::filesystem::exists(dir / script))
        {
            EXPECT_EQ(testsupport::ReadFile(dir / script).find("s3cretPW"), std::string::npos) << script;
        }
    testsupport::WriteFile(dir / "go", "");
    ASSERT_TRUE(WaitForFile(out));
    EXPECT_EQ(testsupport::ReadFile(out), "-user,bob,-pass,s3cretPW,");
    EXPECT_TRUE(WaitForGone(dir / "slowbat1.bat"));
    EXPECT_TRUE(WaitForGone(dir / "slowbat2.bat"));
}

// A process of another user survives KillProcess, however the server runs
// (as root too); the name counts only among the server's own processes.
TEST_F(AppWithCommandLink, KillProcessLeavesOtherUsersProcessesAlone)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to start a process as another user";
    const std::string name = "cvother" + std::to_string(getpid());
    const std::string program = dir / name;
    std::filesystem::copy_file("/bin/sleep", program);
    chmod(dir.Path().c_str(), 0755);
    chmod(program.c_str(), 0755);
    const pid_t child = testsupport::StartAsNobody(program);
    ASSERT_GE(child, 0);
    testsupport::EndAtExit end(child, name);
    ASSERT_TRUE(testsupport::WaitUntilRunning(child, name));
    EXPECT_EQ(Run("C 1 2 3 KillProcess ProcessName=" + name),
              "R0 1 2 3 Kill Process Error: Error Code: 604 No permission to terminate process.");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(waitpid(child, nullptr, WNOHANG), 0) << "the other user's process was ended";
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

// A shell script is known by its own file name (as the system lists it), a
// long one too; the interpreter's name does not reach it.
TEST_F(AppWithCommandLink, KillProcessFindsAScriptByItsFileName)
{
    for (const std::string& base : {std::string("cvs") + std::to_string(getpid()) + ".sh",
                                    std::string("cv_long_script_name_") + std::to_string(getpid()) + ".sh"})
    {
        const std::string script = dir / base;
        // The shell itself waits (opening a FIFO no one writes), so no child
        // of it outlives the test holding its output open.
        const std::string fifo = dir / (base + ".fifo");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        WriteScript(script, "read x < '" + fifo + "'\n");
        int pid = 0;
        ASSERT_EQ(sys::SpawnNoWait(script, {script}, &pid), 0);
        // The spawn returns while the kernel is still setting the new program
        // up: its shown name comes first, its start arguments last.
        const std::string cmdline = "/proc/" + std::to_string(pid) + "/cmdline";
        for (int i = 0; i < 500; ++i)
        {
            if (testsupport::ReadFile(cmdline).find(base) != std::string::npos)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(Run("C 1 2 3 KillProcess ProcessName=" + base), "R2 1 2 3 Spawn Successfully completed. Process Handle: 0")
            << base;
        for (int i = 0; i < 500 && Alive(pid); ++i)
        {
            app.ReapChildren();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_FALSE(Alive(pid)) << base;
        if (Alive(pid))
            kill(pid, SIGKILL);
    }
}
