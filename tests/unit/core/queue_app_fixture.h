// An application object set up for the queue operations: a cache folder, a
// mapped share "\\server\share", a mapped drive "X:" and a backup folder, all
// in a private temporary folder; reply lines are read from what the object sent.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/cardovelline_app.h"
#include "core/command_socket.h"
#include "queue/queue_entry.h"
#include "platform/fs/path_map.h"
#include "support/fake_graph.h"
#include "support/line_client.h"
#include "support/temp_dir.h"

class QueueAppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_strCache = m_dir / "cache";
        m_strShare = m_dir / "share";
        m_strDrive = m_dir / "drive";
        m_strBackup = m_dir / "backup";
        for (const std::string& folder : {m_strCache, m_strShare, m_strDrive, m_strBackup})
            mkdir(folder.c_str(), 0755);
        fsys::SetPathMappings({{"\\\\server\\share", m_strShare}, {"X:", m_strDrive}, {"E:", m_strBackup}});
        m_app = std::make_unique<CCardovellineApp>();
        m_app->m_strLocalFileCachePath = m_strCache + "/";
        m_app->m_bUseLocalCache = true;
        m_app->m_bTechLogEnable = false;
        m_app->m_eGraphType = GRAPH_NONE;
        m_app->m_nDelayAfterStopInMS = 0;
        m_app->m_strLogPath = m_dir.Path() + "/";
        // Replies are read as the client reads them, from the command socket.
        m_app->m_strThisPCsIP = "127.0.0.1";
        m_app->m_strIncomingPort = "0";
        m_app->CreateCommandSocket();
        ASSERT_NE(m_app->m_pSocket, nullptr);
        m_client = std::make_unique<testsupport::LineClient>(m_app->m_pSocket->ListeningPort());
        ASSERT_TRUE(m_client->Connected());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!m_app->m_pSocket->IsConnected() && std::chrono::steady_clock::now() < deadline)
            m_app->m_pSocket->Pump(20);
        ASSERT_TRUE(m_app->m_pSocket->IsConnected());
    }

    void TearDown() override
    {
        m_app.reset(); // aborts and joins the copy workers, frees the entries

        fsys::SetPathMappings({});
    }

    // Every line the object sent since the last call, in order, without line
    // feeds: a marker line is sent after them and the client reads up to it.
    std::vector<std::string> TakeSent()
    {
        static const char* const kMarker = "-- marker --";
        m_app->SendStatus(kMarker, false);
        std::vector<std::string> lines;
        for (;;)
        {
            std::string line = m_client->ReadLine(15000);
            if (line == kMarker)
                return lines;
            if (line.empty())
            {
                ADD_FAILURE() << "the marker line never came";
                return lines;
            }
            lines.push_back(line);
        }
    }

    bool Queue(int32_t ch, int32_t seq, int64_t id, const std::string& params)
    {
        return m_app->QueueCommand(ch, seq, id, params);
    }

    CQueue* Entry(size_t i) { return i < m_app->m_QueueArray.size() ? m_app->m_QueueArray[i] : nullptr; }

    // Gives an entry a scripted engine.
    testsupport::FakeGraph::Script* GiveFakeEngine(CQueue* pEntry)
    {
        m_scripts.push_back(std::make_unique<testsupport::FakeGraph::Script>());
        pEntry->AttachGraph(std::make_unique<testsupport::FakeGraph>(m_scripts.back().get()), 0);
        return m_scripts.back().get();
    }

    // Runs the lane's copy pass until it is empty again (at most timeoutMs).
    // True when the lane emptied.
    bool RunLaneUntilIdle(bool bBackground, int timeoutMs = 20000)
    {
        CQueue** ppSlot = bBackground ? &m_app->m_pBackgroundCopyQueueEntry : &m_app->m_pCopyQueueEntry;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        m_app->ProcessCopyQueue(ppSlot, bBackground); // choose
        while (*ppSlot)
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            m_app->ProcessCopyQueue(ppSlot, bBackground);
            if (*ppSlot)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    testsupport::TempDir m_dir;
    std::string m_strCache, m_strShare, m_strDrive, m_strBackup;
    std::unique_ptr<CCardovellineApp> m_app;
    std::unique_ptr<testsupport::LineClient> m_client;
    std::vector<std::unique_ptr<testsupport::FakeGraph::Script>> m_scripts;
};
