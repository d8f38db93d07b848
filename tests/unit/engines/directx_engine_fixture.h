// The media-graph engine driven the way the buffer and play passes drive it,
// with a host that stands in for the application: the shared fixture of the
// engine tests on real clips.
#pragma once

#include "queue/queue_entry.h"
#include "engines/media_graph/directx_graph.h"
#include "engines/media_graph/directx_host.h"
#include "platform/media/failure_hooks.h"
#include "platform/media/graph_teardown.h"
#include "platform/media/output_manager.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace enginetest
{
using Clock = std::chrono::steady_clock;

class TestHost : public IDirectXHost
{
public:
    int nKind = 0;
    std::vector<std::string> video, audio;
    int32_t nVideo = 0, nAudio = 0;
    int64_t n64TimeOfDay = 0;
    CQueue** ppPlaySlot = nullptr;
    int nStops = 0;
    int GraphKind() override { return nKind; }
    const std::vector<std::string>& VideoOutputDevices() override { return video; }
    int32_t PlayVideoDeviceIndex() override { return nVideo; }
    const std::vector<std::string>& AudioOutputDevices() override { return audio; }
    int32_t PlayAudioDeviceIndex() override { return nAudio; }
    media::Rect VideoWindowRect() override { return {0, 0, 160, 120}; }
    void* MainWindow() override { return nullptr; }
    int64_t TickTimeOfDayMs() override { return n64TimeOfDay; }
    // Like the application: stops the engine, then cleans the playing entry up.
    void StopCurrentPlay(bool) override
    {
        ++nStops;
        if (!ppPlaySlot || !*ppPlaySlot)
            return;
        CGraph* g = (*ppPlaySlot)->ExistingGraph();
        std::string err;
        g->StopCurrentPlay(ppPlaySlot, &err);
        (*ppPlaySlot)->m_eQueueStatus = QST_PLAYED;
        g->CleanupPlay(ppPlaySlot, "stopping play");
    }
};

// Clips come from ClipDir(); virtual outputs are on (frame records in that folder).
class DirectXEngineTest : public ::testing::Test
{
protected:
    virtual std::string ClipDir() const = 0;
    void SetUp() override
    {
        m_nLive = media::LiveObjectCount();
        media::EnumDeviceFriendlyNames(media::DeviceCategory::DeckLinkVideoOutput, m_Host.video);
        media::EnumDeviceFriendlyNames(media::DeviceCategory::AudioRenderer, m_Host.audio);
        m_Host.nVideo = static_cast<int32_t>(m_Host.video.size()) - 2; // "Virtual DeckLink Output 1"
        m_Host.nAudio = static_cast<int32_t>(m_Host.audio.size()) - 1; // "Virtual Audio Output"
        SetDirectXHost(&m_Host);
        m_Entry.m_strFilename = "red.avi";
        m_Entry.m_eQueueLevelDesired = QL_PLAY;
    }
    void TearDown() override
    {
        media::ClearFailingSteps();
        m_Entry.AttachGraph(nullptr, -1);
        SetDirectXHost(nullptr);
        // Graphs are taken down on the teardown thread.
        ASSERT_TRUE(media::FinishTeardowns(10000));
        EXPECT_EQ(media::LiveObjectCount(), m_nLive) << "media objects left alive";
    }
    CDirectXGraph* Engine()
    {
        if (!m_Entry.ExistingGraph())
            m_Entry.AttachGraph(std::unique_ptr<CGraph>(CreateDirectXGraph()), m_Host.nKind);
        return static_cast<CDirectXGraph*>(m_Entry.ExistingGraph());
    }
    std::string ClipPath(const std::string& name) const { return ClipDir() + "/" + name; }
    // Drives Buffer tick by tick as the buffer pass does; true once buffered.
    bool BufferClip(const std::string& name, std::string* err)
    {
        m_Entry.m_eQueueStatus = QST_BUFFER_INIT_RETRY;
        m_Entry.m_nEngineStep = 0;
        const auto end = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < end)
        {
            bool ok = Engine()->Buffer(&m_Entry, ClipPath(name), err);
            if (m_Entry.m_eQueueStatus == QST_BUFFERED)
                return true;
            if (!ok && m_Entry.m_eQueueStatus != QST_BUFFER_INIT_RETRY)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // One build attempt: Buffer is called (as on each tick) until the clip's
    // study is done and the attempt has an outcome; the last result.
    bool BufferAttempt(const std::string& name, std::string* err)
    {
        const auto end = Clock::now() + std::chrono::seconds(30);
        for (;;)
        {
            const bool ok = Engine()->Buffer(&m_Entry, ClipPath(name), err);
            if (ok || !err->empty() || m_Entry.m_eQueueStatus != QST_BUFFER_INIT_RETRY || Clock::now() > end)
                return ok;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // Calls Play every 50 ms until the clip is played; the milliseconds it took.
    int64_t PlayToEnd(std::string* err)
    {
        auto t0 = Clock::now();
        while (Clock::now() - t0 < std::chrono::seconds(90))
        {
            if (!Engine()->Play(&m_Entry, err) || m_Entry.m_eQueueStatus == QST_PLAYED || !m_pPlaySlot)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
    }

    TestHost m_Host;
    CQueue m_Entry;
    CQueue* m_pPlaySlot = &m_Entry;
    int64_t m_nLive = 0;
};
} // namespace enginetest
