// The buffer, play and record passes of the application: choosing, replies in
// order, the last-frame hold, graph kinds without an engine, and a real clip
// played through the media-graph engine in about its own length.
#include "core/cardovelline_app.h"
#include "queue/queue_entry.h"
#include "engines/media_graph/directx_graph.h"
#include "platform/media/media_result.h"
#include "support/fake_graph.h"
#include "support/media_clips.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include "platform/fs/path_map.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

namespace
{
class PlayPasses : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_pDir = new testsupport::TempDir;
        ASSERT_TRUE(testsupport::MakeMjpegAvi(*s_pDir / "red.avi", 50, 320, 240, "red", true));
    }
    static void TearDownTestSuite()
    {
        delete s_pDir;
        s_pDir = nullptr;
    }
    void SetUp() override
    {
        app.m_bUseLocalCache = false;
        app.m_eGraphType = GRAPH_GENERIC;
        app.m_TickTime = std::time(nullptr);
        // The clips' folder is one the station mapped: clients may name files in it.
        fsys::SetPathMappings({{"X:", s_pDir->Path()}});
    }
    void TearDown() override { fsys::SetPathMappings({}); }

    CQueue* Add(const std::string& name, eQueueLevel level, int32_t sequence, eQueueStatus status = QST_COPIED)
    {
        auto* e = new CQueue;
        e->m_nChannel = 1;
        e->m_nSequence = sequence;
        e->m_n64RequestId = 100 + sequence;
        e->m_strPath = s_pDir->Path() + "/";
        e->m_strFilename = name;
        e->m_eQueueLevelDesired = level;
        e->m_eQueueStatus = status;
        app.m_QueueArray.push_back(e);
        return e;
    }
    CQueue* AddFake(const std::string& name, eQueueLevel level, int32_t sequence)
    {
        CQueue* e = Add(name, level, sequence);
        e->AttachGraph(std::make_unique<testsupport::FakeGraph>(&script), 0);
        return e;
    }
    void Tick()
    {
        app.m_TickTime = std::time(nullptr);
        app.ProcessBufferQueue();
        app.ProcessPlayQueue();
        app.ProcessRecordQueue();
    }
    // The recorded lines that contain `text`.
    int Count(const std::string& text) const
    {
        return static_cast<int>(std::count_if(app.m_saHistory.begin(), app.m_saHistory.end(),
                                              [&](const std::string& l) { return l.find(text) != std::string::npos; }));
    }
    // Index of the first recorded line containing `text`, -1 when none.
    int IndexOf(const std::string& text) const
    {
        for (size_t i = 0; i < app.m_saHistory.size(); ++i)
            if (app.m_saHistory[i].find(text) != std::string::npos)
                return static_cast<int>(i);
        return -1;
    }

    static testsupport::TempDir* s_pDir;
    testsupport::FakeGraph::Script script;
    CCardovellineApp app;
};
testsupport::TempDir* PlayPasses::s_pDir = nullptr;

TEST_F(PlayPasses, RealClipPlaysToCompletionWithItsRepliesInOrderAndHoldsItsLastFrame)
{
    app.m_rcVideoWindow = {0, 0, 160, 120};
    app.RegisterMediaHost();
    CQueue* e = Add("red.avi", QL_PLAY, 1);
    e->m_bKeepLastFrameAfterPlayCompletes = true;
    Clock::time_point started{};
    const auto t0 = Clock::now();
    while (Clock::now() - t0 < std::chrono::seconds(30) && e->m_eQueueStatus != QST_PLAYED)
    {
        Tick();
        if (started == Clock::time_point{} && e->m_eQueueStatus == QST_PLAYING)
            started = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(e->m_eQueueStatus, QST_PLAYED);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    EXPECT_GT(ms, 1700);
    EXPECT_LT(ms, 6000);
    const int a = IndexOf("R1 1 1 101 Started buffering red.avi");
    const int b = IndexOf("R1 1 1 101 Successfully completed buffering red.avi");
    const int c = IndexOf("R1 1 1 101 Started playing red.avi");
    const int d = IndexOf("R2 1 1 101 Play Successfully Completed red.avi");
    EXPECT_TRUE(a >= 0 && a < b && b < c && c < d) << a << " " << b << " " << c << " " << d;
    EXPECT_EQ(app.m_pLastFrameQueueEntry, e);
    EXPECT_EQ(app.m_pPlayQueueEntry, nullptr);
    EXPECT_EQ(app.m_strLastPlayedFile, "red.avi");

    // Held: the engine's window still shows the last (red) frame.
    auto* engine = dynamic_cast<CDirectXGraph*>(e->ExistingGraph());
    ASSERT_TRUE(engine && engine->PlayVideoWindow());
    engine->PlayVideoWindow()->OnPaint();
    const uint32_t px = engine->PlayVideoWindow()->Surface()->PixelAt(80, 60);
    EXPECT_GT(px >> 16, 200u) << std::hex << px;

    // The next clip's promotion releases the held frame.
    CQueue* next = Add("red.avi", QL_PLAY, 2);
    for (int i = 0; i < 200 && next->m_eQueueStatus != QST_PLAYING; ++i)
    {
        Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(e->m_eQueueStatus, QST_DONE);
    EXPECT_EQ(app.m_pLastFrameQueueEntry, nullptr);
    EXPECT_EQ(engine->PlayVideoWindow(), nullptr);
    app.StopCurrentPlay(true);
}

TEST_F(PlayPasses, EngineThatCuesAtOnceStillGetsItsFinalBufferReply)
{
    CQueue* e = AddFake("a.avi", QL_BUFFER, 1);
    testsupport::WriteFile(*s_pDir / "a.avi", std::string(200, 'x'));
    Tick();
    EXPECT_EQ(e->m_eQueueStatus, QST_BUFFERED);
    EXPECT_EQ(Count("R2 1 1 101 Successfully completed buffering a.avi"), 1);
    Tick();
    Tick();
    EXPECT_EQ(Count("Successfully completed buffering"), 1);
    EXPECT_EQ(app.m_pBufferQueueEntry, e); // a Buffer-level entry keeps the slot
    EXPECT_EQ(app.m_pPlayQueueEntry, nullptr);
}

TEST_F(PlayPasses, BufferSlotPassesOnlyStatusesThePlayPassWorksOnToThePlaySlot)
{
    // Statuses the buffer pass has no row for: a record status or a cue left
    // half-way would sit in the play slot for ever, so the buffer slot just lets go.
    for (eQueueStatus status : {QST_BUFFER_CUED, QST_RECORDING, QST_RECORDED_COPYING, QST_BUFFER_INIT})
    {
        SCOPED_TRACE(status);
        CQueue* e = AddFake("odd.avi", QL_PLAY, 1);
        e->m_eQueueStatus = status;
        app.m_pBufferQueueEntry = e;
        app.ProcessBufferQueue();
        EXPECT_EQ(app.m_pBufferQueueEntry, nullptr);
        EXPECT_EQ(app.m_pPlayQueueEntry, nullptr);
        app.m_QueueArray.pop_back();
        delete e;
    }
}

TEST_F(PlayPasses, GraphKindsWithoutAnEngineFailOnceWithAClearText)
{
    app.m_eGraphType = GRAPH_NONE;
    CQueue* e = Add("red.avi", QL_PLAY, 1);
    Tick();
    Tick();
    EXPECT_EQ(e->m_eQueueStatus, QST_ERROR);
    EXPECT_EQ(Count("R0 1 1 101 Error. No play-out engine for this graph kind. For filename red.avi"), 1);
    EXPECT_EQ(app.m_pBufferQueueEntry, nullptr);
    EXPECT_EQ(e->ExistingGraph(), nullptr);
}

TEST_F(PlayPasses, MissingOrShortPlayFileIsReportedOnce)
{
    testsupport::WriteFile(*s_pDir / "short.avi", std::string(99, 'x'));
    CQueue* e = AddFake("short.avi", QL_PLAY, 1);
    Tick();
    EXPECT_EQ(e->m_eQueueStatus, QST_ERROR);
    EXPECT_EQ(Count("Buffer file " + s_pDir->Path() + "/short.avi missing. Aborting."), 1);
    EXPECT_EQ(app.m_pBufferQueueEntry, nullptr);
}

TEST_F(PlayPasses, PlayFailureAtStartIsOneErrorAndTheNextEntryCanPlay)
{
    testsupport::WriteFile(*s_pDir / "a.avi", std::string(200, 'x'));
    script.bPlayResult = false;
    CQueue* a = AddFake("a.avi", QL_PLAY, 1);
    Tick();
    EXPECT_EQ(a->m_eQueueStatus, QST_ERROR);
    EXPECT_EQ(Count("R0 1 1 101 Error. Error. Scripted failure. For filename a.avi"), 1);
    EXPECT_EQ(app.m_pPlayQueueEntry, nullptr);
    script.bPlayResult = true;
    CQueue* b = AddFake("a.avi", QL_PLAY, 2);
    Tick();
    Tick();
    EXPECT_EQ(b->m_eQueueStatus, QST_PLAYING);
    EXPECT_EQ(app.m_pPlayQueueEntry, b);
}

TEST_F(PlayPasses, PauseAtStartAndChoosing)
{
    testsupport::WriteFile(*s_pDir / "a.avi", std::string(200, 'x'));
    testsupport::WriteFile(*s_pDir / "b.avi", std::string(200, 'x'));
    // A copied Buffer entry is passed over while a Play entry is still copying.
    CQueue* a = AddFake("a.avi", QL_BUFFER, 1);
    CQueue* b = AddFake("b.avi", QL_PLAY, 2);
    b->m_eQueueStatus = QST_COPYING_ORIG;
    b->m_bPauseAtStart = true;
    Tick();
    EXPECT_EQ(app.m_pBufferQueueEntry, nullptr);
    EXPECT_EQ(a->m_eQueueStatus, QST_COPIED);
    b->m_eQueueStatus = QST_COPIED;
    Tick();
    Tick();
    EXPECT_EQ(app.m_pPlayQueueEntry, b);
    EXPECT_EQ(b->m_eQueueStatus, QST_PAUSED);
    EXPECT_EQ(Count("Play Successfully Completed"), 0);
}

TEST_F(PlayPasses, RecordRequestsEndInOneClearErrorAndFreeTheSlot)
{
    CQueue* r1 = Add("rec1.avi", QL_RECORD, 1, QST_IN_QUEUE);
    CQueue* r2 = Add("rec2.avi", QL_RECORD_BUFFER, 2, QST_IN_QUEUE);
    CQueue* paused = Add("rec3.avi", QL_RECORD_PAUSE, 3, QST_IN_QUEUE);
    Tick();
    EXPECT_EQ(r1->m_eQueueStatus, QST_ERROR);
    EXPECT_EQ(Count("R0 1 1 101 Error. Recording is not supported by this play-out engine."), 1);
    EXPECT_EQ(app.m_pRecordQueueEntry, nullptr);
    Tick();
    EXPECT_EQ(r2->m_eQueueStatus, QST_ERROR);
    Tick();
    EXPECT_EQ(paused->m_eQueueStatus, QST_IN_QUEUE); // RecordPause is never taken
    EXPECT_EQ(Count("R0"), 2);
}
} // namespace

// The engine is given the play file inside the folder held when buffering
// began: once that folder is swapped for a link to an outside folder, the
// name the engine has still leads to the station's file, never the outside one.
TEST_F(PlayPasses, TheEngineOpensThePlayFileInsideTheFolderHeldAtBuffering)
{
    testsupport::TempDir outside;
    const std::string folder = s_pDir->Path() + "/swapped";
    std::filesystem::create_directories(folder);
    const std::string inside(200, 'i');
    testsupport::WriteFile(folder + "/clip.avi", inside);
    testsupport::WriteFile(outside / "clip.avi", std::string(200, 'O'));
    CQueue* e = AddFake("clip.avi", QL_BUFFER, 1);
    e->m_strPath = folder + "/";
    auto call = script.calls.end();
    for (int tick = 0; tick < 10 && call == script.calls.end(); ++tick)
    {
        Tick();
        call = std::find_if(script.calls.begin(), script.calls.end(),
                            [](const std::string& c) { return c.rfind("Buffer ", 0) == 0; });
    }
    ASSERT_NE(call, script.calls.end());
    const std::string given = call->substr(std::string("Buffer ").size());
    // The folder goes and a link to the outside takes its name.
    std::filesystem::rename(folder, s_pDir->Path() + "/moved-away");
    ASSERT_EQ(symlink(outside.Path().c_str(), folder.c_str()), 0);
    EXPECT_EQ(testsupport::ReadFile(given), inside) << given;
    std::filesystem::remove(folder);
    std::filesystem::remove_all(s_pDir->Path() + "/moved-away");
}
