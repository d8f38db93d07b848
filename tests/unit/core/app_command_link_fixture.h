// An application object with its command socket listening on a free loopback
// port, a connected test client, and logs in a temporary folder.
#pragma once

#include "core/cardovelline_app.h"
#include "core/command_socket.h"
#include "support/line_client.h"
#include "support/temp_dir.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>

class AppWithCommandLink : public ::testing::Test
{
protected:
    testsupport::TempDir dir;
    CCardovellineApp app;
    std::unique_ptr<testsupport::LineClient> client;

    void SetUp() override
    {
        app.m_strLogPath = dir.Path() + "/";
        app.m_bLogEnable = true;
        app.m_bTechLogEnable = true;
        app.m_strThisPCsIP = "127.0.0.1";
        app.m_strIncomingPort = "0";
        app.CreateCommandSocket();
        ASSERT_TRUE(app.m_bSocketCreated);
        client = std::make_unique<testsupport::LineClient>(app.m_pSocket->ListeningPort());
        ASSERT_TRUE(client->Connected());
        ASSERT_TRUE(PumpUntil([&] { return app.m_pSocket->IsConnected(); }));
    }
    void TearDown() override
    {
        delete app.m_pSocket;
        app.m_pSocket = nullptr;
    }

    template <class Pred>
    bool PumpUntil(Pred pred, int timeoutMs = 15000)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!pred())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            app.m_pSocket->Pump(20);
        }
        return true;
    }

    // Sends one command line as the client and runs it as the tick does;
    // returns the first reply line.
    std::string Run(const std::string& line)
    {
        EXPECT_TRUE(client->SendLine(line));
        EXPECT_TRUE(PumpUntil([&] { return !app.m_pSocket->ReceivedLines().empty(); })) << line;
        std::string taken;
        while (app.TakeCommandLine(taken))
            app.RunCommandLine(taken);
        return client->ReadLine();
    }
};
