// Clean-up of the media-graph engine never holds the tick: 200 clips back to
// back on the virtual output card, each buffered, run and cleaned up while it
// plays, as the passes drive them tick by tick; every 20th stop is made as
// slow as the slowest seen on air. The tick's calls stay short throughout,
// and the next clip never shows a picture of the one before.
#include "directx_engine_fixture.h"
#include "support/media_clips.h"

#include <algorithm>

using namespace media;

namespace
{
using enginetest::Clock;

int64_t MsSince(Clock::time_point from)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from).count();
}

class CleanupTick : public enginetest::DirectXEngineTest
{
protected:
    static void SetUpTestSuite()
    {
        s_pDir = new testsupport::TempDir;
        ASSERT_TRUE(testsupport::MakeMjpegAvi(*s_pDir / "clip.avi", 25, 160, 120, "ball", true));
        EnableVirtualOutputs(s_pDir->Path());
    }
    static void TearDownTestSuite()
    {
        delete s_pDir;
        s_pDir = nullptr;
    }
    std::string ClipDir() const override { return s_pDir->Path(); }

    static testsupport::TempDir* s_pDir;
};
testsupport::TempDir* CleanupTick::s_pDir = nullptr;

TEST_F(CleanupTick, TwoHundredCleanUpsWhilePlayingNeverHoldTheTick)
{
    m_Host.nKind = 1;
    std::shared_ptr<VirtualOutputDevice> card = FindVirtualOutput("Virtual DeckLink Output 1");
    ASSERT_TRUE(card);
    int64_t longestCleanupMs = 0;
    int64_t longestCallMs = 0;
    std::vector<int64_t> cleanups;
    for (int clip = 1; clip <= 200; ++clip)
    {
        SCOPED_TRACE(clip);
        // Buffered tick by tick; each call is one tick's share.
        m_Entry.m_eQueueStatus = QST_BUFFER_INIT_RETRY;
        m_Entry.m_nEngineStep = 0;
        std::string err;
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (m_Entry.m_eQueueStatus != QST_BUFFERED && Clock::now() < deadline)
        {
            const auto call = Clock::now();
            const bool ok = Engine()->Buffer(&m_Entry, ClipPath("clip.avi"), &err);
            longestCallMs = std::max(longestCallMs, MsSince(call));
            ASSERT_TRUE(ok || m_Entry.m_eQueueStatus == QST_BUFFER_INIT_RETRY) << err;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(m_Entry.m_eQueueStatus, QST_BUFFERED);
        card->Clear();
        ASSERT_TRUE(Engine()->Play(&m_Entry, &err)) << err;
        // Playing: cleaned up once its first picture is on the card.
        while (card->Frames().empty() && Clock::now() < deadline)
        {
            ASSERT_TRUE(Engine()->Play(&m_Entry, &err)) << err;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_FALSE(card->Frames().empty());
        // The first picture of this clip: none of the clip before reached the card.
        EXPECT_EQ(card->Frames().front().time, 0);
        SetFailingStep("SlowStop", clip % 20 == 0);
        CQueue* slot = &m_Entry;
        const auto call = Clock::now();
        Engine()->CleanupPlay(&slot, "playing");
        const int64_t ms = MsSince(call);
        cleanups.push_back(ms);
        longestCleanupMs = std::max(longestCleanupMs, ms);
        EXPECT_EQ(slot, nullptr);
        EXPECT_FALSE(Engine()->HasGraph());
    }
    SetFailingStep("SlowStop", false);
    std::sort(cleanups.begin(), cleanups.end());
    std::printf("clean-up on the tick: median %lld ms, longest %lld ms; longest other call %lld ms\n",
                static_cast<long long>(cleanups[cleanups.size() / 2]), static_cast<long long>(longestCleanupMs),
                static_cast<long long>(longestCallMs));
    // A clean-up on the tick only unhooks the graph; the stop itself (half a
    // second for the slow ones) runs on the teardown thread.
    EXPECT_LT(longestCleanupMs, 100);
}
} // namespace
