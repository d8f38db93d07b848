// Runs the real server binary for an end-to-end test: in a fresh temporary
// working folder, with a written Cardovelline.ini, on a free TCP port; waits
// for conditions; stops it with SIGTERM and reports how it ended.
//
//   testsupport::ServerProcess server;
//   server.WriteIni("[Log]\nEnable=Yes\n");      // optional; the port is added
//   ASSERT_TRUE(server.Start());
//   ASSERT_TRUE(server.WaitFor([&] { return server.FileExists("Log"); }));
//   EXPECT_EQ(server.Stop(), 0);                // exit code after SIGTERM
#pragma once

#include "support/temp_dir.h"

#include <functional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace testsupport
{
class ServerProcess
{
public:
    ServerProcess();
    // Kills a server that is still running.
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Writes Cardovelline.ini into the working folder. Unless the text sets
    // [Socket Info] IncomingPort, the free port of Port() is written there.
    void WriteIni(const std::string& text);
    // Environment variables for the server (added to the test's own);
    // an empty value removes the variable.
    void SetEnv(const std::string& name, const std::string& value);
    // Starts the server in the working folder with these arguments; its
    // stdout and stderr go to files there. False when it cannot be started.
    bool Start(const std::vector<std::string>& args = {});

    // Polls cond every 20 ms until it holds or timeoutMs pass.
    bool WaitFor(const std::function<bool()>& cond, int timeoutMs = 20000);
    bool IsRunning();
    // Sends SIGTERM and waits up to timeoutMs for the exit; returns the exit
    // code, or -1 when it had to be killed or died from a signal.
    int Stop(int timeoutMs = 20000);

    const std::string& Folder() const { return m_dir.Path(); }
    std::string Path(const std::string& name) const { return m_dir / name; }
    bool FileExists(const std::string& name) const;
    std::string ReadText(const std::string& name) const;
    std::string Stderr() const { return ReadText("server.stderr"); }
    int Port() const { return m_nPort; }
    pid_t Pid() const { return m_pid; }

    // A TCP port on 127.0.0.1 that is free at the moment of asking, from below
    // the kernel's ephemeral range where it can.
    static int FreePort();

private:
    TempDir m_dir;
    int m_nPort = 0;
    pid_t m_pid = -1;
    int m_nExitCode = -1;
    std::vector<std::pair<std::string, std::string>> m_env;
};
} // namespace testsupport
