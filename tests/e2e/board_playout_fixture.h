// The decoder-board end-to-end fixture: the real binary with
// GraphToUse=Stradis drives the emulated board (the stand-in library beside
// it) and answers a client over TCP. The board's on-air timeline shows every
// frame slot, so what went to air is counted in frames.
#pragma once

#include "support/client_lines.h"
#include "support/media_clips.h"
#include "support/server_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

namespace boardtest
{
using testsupport::ServerProcess;
using Clock = std::chrono::steady_clock;
using EnvList = std::vector<std::pair<std::string, std::string>>;

class BoardPlayout : public ::testing::Test, protected testsupport::ClientLines
{
protected:
    // The clips live in the server's folder: the index files beside them are this test's own.
    void MakeClips()
    {
        std::filesystem::create_directory(Clips());
        ASSERT_TRUE(testsupport::MakeStationMpeg(Clips() + "/a.mpg", 50, 12));
        ASSERT_TRUE(testsupport::MakeStationMpeg(Clips() + "/b.mpg", 40, 12));
        ASSERT_TRUE(testsupport::MakeStationMpeg(Clips() + "/long.mpg", 100, 30));
    }
    std::string Clips() const { return m_Server.Path("clips"); }
    void StartServer(const std::string& extraEnvName = "", const std::string& extraEnvValue = "")
    {
        StartServer(extraEnvName.empty() ? EnvList{} : EnvList{{extraEnvName, extraEnvValue}});
    }
    void StartServer(const EnvList& extraEnv)
    {
        m_Server.WriteIni("[Cardovelline]\nGraphToUse=Stradis\nDelayAfterStopInMS=100\n"
                          "[Log]\nEnable=Yes\nTechLogEnable=Yes\n"
                          "[Cache]\nUseLocalCache=No\n"
                          "[Path Mapping]\nX:=" +
                          Clips() + "\n");
        m_Server.SetEnv("CARDOVELLINE_VIRTUAL_OUTPUT", m_Server.Folder());
        m_Server.SetEnv("CARDOVELLINE_BOARD_JOURNAL", m_Server.Path("board.journal"));
        for (const auto& [name, value] : extraEnv)
            m_Server.SetEnv(name, value);
        ASSERT_TRUE(m_Server.Start());
        m_pClient = testsupport::ConnectWhenListening(m_Server);
        ASSERT_TRUE(m_pClient->Connected());
    }
    // SIGTERM: the server ends with 0; the board never saw two threads inside
    // calls on one handle, nor settings deleted while their file was open on it.
    void StopServer()
    {
        m_pClient.reset();
        EXPECT_EQ(m_Server.Stop(), 0);
        ExpectBoardNeverRefused();
    }
    void ExpectBoardNeverRefused()
    {
        EXPECT_EQ(m_Server.Stderr().find("two threads inside calls on handle"), std::string::npos) << m_Server.Stderr();
        EXPECT_EQ(m_Server.Stderr().find("whose file is still open on the board"), std::string::npos)
            << m_Server.Stderr();
    }
    // Calls of the board library journalled under this name.
    int JournalCount(const std::string& call) const
    {
        std::istringstream in(m_Server.ReadText("board.journal"));
        int n = 0;
        for (std::string l; std::getline(in, l);)
            n += l.rfind(call + "(", 0) == 0;
        return n;
    }
    // (what, time in 100 ns) of each timeline line.
    std::vector<std::pair<std::string, int64_t>> Timeline() const
    {
        std::vector<std::pair<std::string, int64_t>> lines;
        std::istringstream in(m_Server.ReadText("Stradis Board 1.frames"));
        for (std::string l; std::getline(in, l);)
        {
            std::istringstream f(l);
            int64_t index = 0, time = 0, arrival = 0;
            std::string checksum, what;
            f >> index >> checksum >> time >> arrival >> what;
            lines.push_back({what, time});
        }
        return lines;
    }
    void ExpectNoHandleLeft()
    {
        EXPECT_EQ(JournalCount("StradisDecoderSettings_Create"), JournalCount("StradisDecoderSettings_Delete"));
        EXPECT_EQ(JournalCount("StradisDecoder_Create"), JournalCount("StradisDecoder_Delete"));
    }

    // The clip frames of `clip` on the timeline, in the order they aired.
    std::vector<int> FramesOf(const std::string& clip) const
    {
        std::vector<int> frames;
        for (const auto& line : Timeline())
            if (line.first.rfind(clip + ":", 0) == 0)
                frames.push_back(std::stoi(line.first.substr(clip.size() + 1)));
        return frames;
    }
    static std::vector<int> Range(int count)
    {
        std::vector<int> frames;
        for (int i = 0; i < count; ++i)
            frames.push_back(i);
        return frames;
    }
    // The technical log's lines that contain `text`.
    int TechLogCount(const std::string& text) const
    {
        int n = 0;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(m_Server.Path("Log"), ec))
        {
            const std::string name = e.path().filename().string();
            if (name.rfind("TechLog", 0) != 0)
                continue;
            std::istringstream in(m_Server.ReadText("Log/" + name));
            for (std::string l; std::getline(in, l);)
                n += l.find(text) != std::string::npos;
        }
        return n;
    }
    int RepliesContaining(const std::string& text) const
    {
        int n = 0;
        for (const auto& l : m_Seen)
            n += l.find(text) != std::string::npos;
        return n;
    }

    ServerProcess m_Server;
};
} // namespace boardtest
