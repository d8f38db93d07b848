// MPEG-2 program streams through the media-graph engine on the virtual
// output card: the length is the picture count's (exact, where GStreamer only
// estimates), every picture reaches the card in order at real-time pace, and
// play-from, seek and time left land on the frame. Both fixture kinds: the
// mpeg2enc/mpegpsmux streams (whose start GStreamer's demuxer guesses late)
// and broadcast-style streams from ffmpeg (B-frames, a non-zero start time).
#include "directx_engine_fixture.h"
#include "support/media_clips.h"

using namespace media;

namespace
{
using enginetest::Clock;
constexpr int64_t kFrame = 400000; // 25 fps, 100 ns units
// Short clips of both kinds (name, pictures at 25 fps): 0.5 s, 1 s and 3 s.
const std::vector<std::pair<std::string, int>> kShortClips = {
    {"gst05.mpg", 12}, {"gst1.mpg", 25}, {"gst3.mpg", 75}, {"ff05.mpg", 12}, {"ff1.mpg", 25}, {"ff3.mpg", 75}};

class MpegPlayout : public enginetest::DirectXEngineTest
{
protected:
    static void SetUpTestSuite()
    {
        s_pDir = new testsupport::TempDir;
        ASSERT_TRUE(testsupport::MakeMpegProgramStream(*s_pDir / "gst.mpg", 75));
        ASSERT_TRUE(testsupport::MakeSmallMpegProgramStream(*s_pDir / "small.mpg", 75));
        ASSERT_TRUE(testsupport::MakeBroadcastMpeg(*s_pDir / "sd.mpg", 3));
        ASSERT_TRUE(testsupport::MakeBroadcastMpeg(*s_pDir / "hd.mpg", 3, true));
        ASSERT_TRUE(testsupport::MakeBroadcastMpeg(*s_pDir / "long.mpg", 60));
        for (const auto& [name, frames] : kShortClips)
            ASSERT_TRUE(name.rfind("gst", 0) == 0 ? testsupport::MakeMpegProgramStream(*s_pDir / name, frames)
                                                  : testsupport::MakeBroadcastMpeg(*s_pDir / name, frames / 25.0));
        EnableVirtualOutputs(s_pDir->Path());
    }
    static void TearDownTestSuite()
    {
        delete s_pDir;
        s_pDir = nullptr;
    }
    std::string ClipDir() const override { return s_pDir->Path(); }
    void SetUp() override
    {
        DirectXEngineTest::SetUp();
        m_Host.nKind = 1;
        m_pDevice = FindVirtualOutput("Virtual DeckLink Output 1");
        ASSERT_TRUE(m_pDevice);
        m_pDevice->Clear();
    }
    // Buffers the clip from `fromMS`, plays it to its end; the frames the card showed.
    std::vector<FrameRecord> Play(const std::string& clip, int64_t fromMS = 0)
    {
        m_pDevice->Clear();
        m_Entry.m_n64PlayFromMS = fromMS;
        std::string err;
        EXPECT_TRUE(BufferClip(clip, &err)) << err;
        EXPECT_TRUE(Engine()->Play(&m_Entry, &err)) << err;
        PlayToEnd(&err);
        EXPECT_EQ(m_Entry.m_eQueueStatus, QST_PLAYED) << err;
        CQueue* slot = &m_Entry;
        Engine()->CleanupPlay(&slot, "playing");
        return m_pDevice->Frames();
    }

    static testsupport::TempDir* s_pDir;
    std::shared_ptr<VirtualOutputDevice> m_pDevice;
};
testsupport::TempDir* MpegPlayout::s_pDir = nullptr;

TEST_F(MpegPlayout, EveryPictureReachesTheCardInOrderAtRealTimePaceAndTheLengthIsExact)
{
    for (const char* clip : {"gst.mpg", "small.mpg", "sd.mpg", "hd.mpg"})
    {
        SCOPED_TRACE(clip);
        ASSERT_EQ(testsupport::FfprobePictureCount(*s_pDir / clip), 75);
        const std::vector<FrameRecord> frames = Play(clip);
        EXPECT_EQ(m_Entry.m_n64LengthIn100NanoSeconds, 75 * kFrame);
        ASSERT_EQ(frames.size(), 75u);
        for (size_t i = 1; i < frames.size(); ++i)
            EXPECT_EQ(frames[i].time - frames[0].time, static_cast<int64_t>(i) * kFrame) << i;
        const int64_t spanUs = frames.back().arrivalUs - frames.front().arrivalUs;
        EXPECT_GT(spanUs, 2600000); // 74 frame periods are 2.96 s
        EXPECT_LT(spanUs, 10000000); // generous: a loaded machine runs late, never early
    }
}

TEST_F(MpegPlayout, PlayFromSeekAndTimeLeftLandOnTheFrame)
{
    for (const char* clip : {"gst.mpg", "sd.mpg"})
    {
        SCOPED_TRACE(clip);
        const int64_t first = Play(clip).front().time;

        // Play from 2 s of 3 s: the last 25 pictures, from picture 50.
        std::vector<FrameRecord> frames = Play(clip, 2000);
        ASSERT_EQ(frames.size(), 25u);
        EXPECT_EQ(frames.front().time - first, 50 * kFrame);

        // Seek while paused, then resume: the clip goes on from that picture.
        m_pDevice->Clear();
        m_Entry.m_n64PlayFromMS = 0;
        std::string err;
        ASSERT_TRUE(BufferClip(clip, &err)) << err;
        ASSERT_TRUE(Engine()->Play(&m_Entry, &err)) << err;
        CQueue* slot = &m_Entry;
        ASSERT_TRUE(Engine()->Pause(&slot, true, &err)) << err;
        ASSERT_TRUE(Engine()->Seek(&slot, 12000000, &err)) << err;
        EXPECT_EQ(m_Entry.m_n64CurrentTimeIn100NanoSeconds, 12000000);
        EXPECT_EQ((m_Entry.m_n64LengthIn100NanoSeconds - m_Entry.m_n64CurrentTimeIn100NanoSeconds) / 10000, 1800);
        // The seek completes on its own; then the card holds picture 30.
        const auto end = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < end && (m_pDevice->Frames().empty() || m_pDevice->Frames().back().time - first != 30 * kFrame))
        {
            ASSERT_TRUE(Engine()->Play(&m_Entry, &err)) << err;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        m_pDevice->Clear();
        ASSERT_TRUE(Engine()->Pause(&slot, false, &err)) << err;
        PlayToEnd(&err);
        EXPECT_EQ(m_Entry.m_eQueueStatus, QST_PLAYED) << err;
        frames = m_pDevice->Frames();
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames.back().time - first, 74 * kFrame);
        EXPECT_LE(frames.front().time - first, 31 * kFrame);
        Engine()->CleanupPlay(&slot, "playing");
    }
}

TEST_F(MpegPlayout, SixtySecondStreamIsMeasuredToTheFrameAndPlaysItsEndFromAnyPoint)
{
    const std::vector<FrameRecord> frames = Play("long.mpg", 58000);
    EXPECT_EQ(m_Entry.m_n64LengthIn100NanoSeconds, 1500 * kFrame);
    ASSERT_EQ(frames.size(), 50u);
    for (size_t i = 1; i < frames.size(); ++i)
        EXPECT_EQ(frames[i].time - frames[0].time, static_cast<int64_t>(i) * kFrame) << i;
    // Play-from past the end is refused; at the last picture it is not.
    std::string err;
    m_Entry.m_n64PlayFromMS = 59960;
    ASSERT_TRUE(BufferClip("long.mpg", &err)) << err;
    CQueue* slot = &m_Entry;
    Engine()->CleanupPlay(&slot, "buffering");
    m_Entry.m_n64PlayFromMS = 60040;
    m_Entry.m_eQueueStatus = QST_BUFFER_INIT_RETRY;
    EXPECT_FALSE(BufferAttempt("long.mpg", &err));
    EXPECT_EQ(err, "Error. Can't play from middle of the file");
}

TEST_F(MpegPlayout, SeekWhilePlayingAShortClipPutsThatPictureOnAirAndPlaysToTheEnd)
{
    for (const auto& [clip, count] : kShortClips)
    {
        // The clip's own pictures and their times, from a whole play.
        const std::vector<FrameRecord> all = Play(clip);
        ASSERT_FALSE(all.empty()) << clip;
        const int64_t first = all.front().time;
        const int64_t last = all.back().time;
        const int64_t length = m_Entry.m_n64LengthIn100NanoSeconds;
        for (int percent : {10, 50, 90, 100})
        {
            SCOPED_TRACE(clip + " at " + std::to_string(percent) + " %");
            // What the application asks for: a position inside the clip (a
            // seek past the end is clamped to the length).
            const int64_t target = length * percent / 100;
            m_pDevice->Clear();
            m_Entry.m_n64PlayFromMS = 0;
            std::string err;
            ASSERT_TRUE(BufferClip(clip, &err)) << err;
            ASSERT_TRUE(Engine()->Play(&m_Entry, &err)) << err;
            const auto started = Clock::now() + std::chrono::seconds(10);
            while (m_pDevice->Frames().empty() && Clock::now() < started)
            {
                ASSERT_TRUE(Engine()->Play(&m_Entry, &err)) << err;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            CQueue* slot = &m_Entry;
            ASSERT_TRUE(Engine()->Seek(&slot, target, &err)) << err;
            const size_t before = m_pDevice->Frames().size();
            PlayToEnd(&err);
            EXPECT_EQ(m_Entry.m_eQueueStatus, QST_PLAYED) << err;
            const std::vector<FrameRecord> frames = m_pDevice->Frames();
            EXPECT_GT(frames.size(), before) << "no picture after the seek";
            if (frames.size() > before)
            {
                // The picture at the target (the last one for a seek to the
                // end) comes first after the seek, shown from the target on,
                // then the rest of the clip in order.
                const int64_t at = std::min(first + target / kFrame * kFrame, last);
                EXPECT_GE(frames[before].time, at);
                EXPECT_LT(frames[before].time, at + kFrame);
                for (size_t i = before + 1; i < frames.size(); ++i)
                    EXPECT_EQ(frames[i].time, at + static_cast<int64_t>(i - before) * kFrame) << i;
                EXPECT_EQ(frames.back().time, last);
            }
            Engine()->CleanupPlay(&slot, "playing");
        }
    }
}
} // namespace

