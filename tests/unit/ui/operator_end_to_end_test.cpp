// End to end inside one process: the application started from its settings
// file, the real full main window running its 50 ms tick, and an automation
// client on the real command port. The operator's F1 (Play) and F4 (Stop)
// go through the window's handlers, become command lines on the same list as
// the client's, are answered to the client and appear in the history.
#include "queue/queue_entry.h"
#include "operator_fixture.h"
#include "platform/fs/path_map.h"
#include "support/line_client.h"
#include "support/media_clips.h"

#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <sys/stat.h>

namespace
{
struct OperatorEndToEnd : OperatorFixture
{
    std::string clips;
    void WriteSettings() override
    {
        clips = dir / "clips";
        mkdir(clips.c_str(), 0755);
        testsupport::WriteFile(dir / "Cardovelline.ini",
                               "[Cardovelline]\nGraphToUse=Generic\n"
                               "[VideoWindow]\nLeft=0\nTop=0\nRight=320\nBottom=240\n"
                               "[Cache]\nUseLocalCache=No\n"
                               "[Path Mapping]\nX:=" + clips + "\n");
    }
    void TearDown() override
    {
        StopReading();
        OperatorFixture::TearDown();
        fsys::SetPathMappings({});
    }

    // The client's lines are read on their own thread, so the GUI thread
    // keeps ticking while the test waits.
    void StartReading(int port)
    {
        m_client = std::make_unique<testsupport::LineClient>(port);
        ASSERT_TRUE(m_client->Connected());
        m_reader = std::thread([this] {
            while (!m_stop)
            {
                std::string line = m_client->ReadLine(100);
                if (!line.empty())
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_lines.push_back(line);
                }
            }
        });
    }
    void StopReading()
    {
        m_stop = true;
        if (m_reader.joinable())
            m_reader.join();
    }
    // Waits, ticking, until the client got a line containing text.
    bool WaitForLine(const std::string& text, int timeoutMs = 30000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline)
        {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                for (const std::string& l : m_lines)
                    if (l.find(text) != std::string::npos)
                        return true;
            }
            QTest::qWait(20);
        }
        return false;
    }
    std::string Lines()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::string all;
        for (const std::string& l : m_lines)
            all += l + "\n";
        return all;
    }

    std::unique_ptr<testsupport::LineClient> m_client;
    std::thread m_reader;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};
} // namespace

TEST_F(OperatorEndToEnd, PlayAndStopFromTheWindowAreAnsweredAndRecorded)
{
    ASSERT_TRUE(testsupport::MakeMjpegAvi(clips + "/red.avi", 500, 160, 120, "red"));
    window->show();
    window->Start();
    for (int i = 0; i < 1000 && !(app->m_pSocket && app->m_pSocket->ListeningPort() > 0); ++i)
        QTest::qWait(20);
    ASSERT_NE(app->m_pSocket, nullptr);
    StartReading(app->m_pSocket->ListeningPort());
    for (int i = 0; i < 1000 && !app->m_pSocket->IsConnected(); ++i)
        QTest::qWait(20);
    ASSERT_TRUE(app->m_pSocket->IsConnected());

    chooserAnswers = {clips + "/red.avi"};
    QTest::keyClick(window.get(), Qt::Key_F1);
    ASSERT_TRUE(WaitForLine("R1 0 6000 0 Started playing red.avi")) << Lines();

    yesAnswer = true;
    QTest::keyClick(window.get(), Qt::Key_F4);
    ASSERT_TRUE(WaitForLine("R0 0 6000 0 Stopped Play because of StopAllOperations.")) << Lines();
    EXPECT_EQ(Lines().find("Play Successfully Completed"), std::string::npos) << "stopped before its end";

    std::deque<std::string> history;
    {
        std::lock_guard<std::recursive_mutex> lock(CCardovellineApp::GlobalLock());
        history = app->m_saHistory;
    }
    auto has = [&history](const std::string& line) {
        return std::find(history.begin(), history.end(), line) != history.end();
    };
    EXPECT_TRUE(has("C 0 6000 0 Queue Level=Play; Filename=" + clips + "/red.avi;"));
    EXPECT_TRUE(has("C 0 6001 0 StopAllOperations"));
    EXPECT_TRUE(has("R1 0 6000 0 Started playing red.avi"));
    EXPECT_TRUE(has("R0 0 6000 0 Stopped Play because of StopAllOperations."));
    EXPECT_NE(window->Controls().Text(CCardovellineDlg::IDC_HISTORY).indexOf("C 0 6001 0 StopAllOperations"), -1)
        << "shown in the window's history";
    window->EndProgram();
}
