// MPEG-2 program streams through the real server on the virtual output card,
// over TCP: a 3 s clip of each fixture kind (mpeg2enc/mpegpsmux and a
// broadcast-style ffmpeg stream) and a 60 s one. Play-from, play-to, Seek and
// the time-left lines count on the clip's exact length, to the frame.
#include "support/client_lines.h"
#include "support/media_clips.h"
#include "support/server_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

using testsupport::ServerProcess;

namespace
{
constexpr int64_t kFrame = 400000; // 25 fps, 100 ns units
// Short clips of both kinds (name, pictures at 25 fps): 0.5 s, 1 s and 3 s.
const std::vector<std::pair<std::string, int>> kShortClips = {
    {"gst05.mpg", 12}, {"gst1.mpg", 25}, {"gst3.mpg", 75}, {"ff05.mpg", 12}, {"ff1.mpg", 25}, {"ff3.mpg", 75}};

// The numbers of the next request: "1 <n> <100 + n>", n counted up first.
std::string NextId(int& n)
{
    ++n;
    return "1 " + std::to_string(n) + " " + std::to_string(100 + n);
}

class MpegPlayoutE2E : public ::testing::Test, protected testsupport::ClientLines
{
protected:
    static void SetUpTestSuite()
    {
        s_pClips = new testsupport::TempDir;
        ASSERT_TRUE(testsupport::MakeMpegProgramStream(*s_pClips / "gst.mpg", 75));
        ASSERT_TRUE(testsupport::MakeBroadcastMpeg(*s_pClips / "sd.mpg", 3));
        ASSERT_TRUE(testsupport::MakeBroadcastMpeg(*s_pClips / "long.mpg", 60));
        for (const auto& [name, frames] : kShortClips)
            ASSERT_TRUE(name.rfind("gst", 0) == 0 ? testsupport::MakeMpegProgramStream(*s_pClips / name, frames)
                                                  : testsupport::MakeBroadcastMpeg(*s_pClips / name, frames / 25.0));
    }
    static void TearDownTestSuite()
    {
        delete s_pClips;
        s_pClips = nullptr;
    }
    void SetUp() override
    {
        m_Server.WriteIni("[Cardovelline]\nGraphToUse=DeckLink\nDeckLinkPlayVideoDevice=0\nDeckLinkPlayAudioDevice=0\n"
                          "[Cache]\nUseLocalCache=No\n[Path Mapping]\nX:=" +
                          s_pClips->Path() + "\n");
        m_Server.SetEnv("CARDOVELLINE_VIRTUAL_OUTPUT", m_Server.Folder());
        ASSERT_TRUE(m_Server.Start());
        m_pClient = testsupport::ConnectWhenListening(m_Server);
        ASSERT_TRUE(m_pClient->Connected());
    }
    void TearDown() override { EXPECT_EQ(m_Server.Stop(), 0); }
    // Frames the card has shown so far.
    size_t Frames() const
    {
        const std::string text = m_Server.ReadText("Virtual DeckLink Output 1.frames");
        return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    }
    // The presentation times (100 ns) of the frames the card has shown, from the `from`-th on.
    std::vector<int64_t> FrameTimes(size_t from) const
    {
        std::istringstream in(m_Server.ReadText("Virtual DeckLink Output 1.frames"));
        std::vector<int64_t> times;
        std::string checksum;
        int64_t index = 0, time = 0, arrival = 0;
        for (size_t n = 0; in >> index >> checksum >> time >> arrival; ++n)
            if (n >= from)
                times.push_back(time);
        return times;
    }
    // Lines seen so far for a request, by their start ("R2 1 2 102 Seek").
    size_t Count(const std::string& start) const
    {
        return static_cast<size_t>(std::count_if(m_Seen.begin(), m_Seen.end(),
                                                 [&](const std::string& l) { return l.rfind(start, 0) == 0; }));
    }

    static testsupport::TempDir* s_pClips;
    ServerProcess m_Server;
};
testsupport::TempDir* MpegPlayoutE2E::s_pClips = nullptr;

TEST_F(MpegPlayoutE2E, ThreeSecondClipsPlayFromPlayToSeekAndTimeLeftToTheFrame)
{
    int n = 0;
    for (const std::string clip : {"gst.mpg", "sd.mpg"})
    {
        SCOPED_TRACE(clip);
        // The whole clip: every picture on air.
        size_t before = Frames();
        std::string id = NextId(n);
        Send("C " + id + " Queue Level=Play; Filename=X:\\" + clip + ";");
        ASSERT_NE(WaitFor("R2 " + id + " Play Successfully Completed " + clip), "");
        EXPECT_EQ(Frames() - before, 75u);

        // From 2 s of 3 s: the last 25 pictures.
        before = Frames();
        id = NextId(n);
        Send("C " + id + " Queue Level=Play; Filename=X:\\" + clip + "; PlayFromTime=2000;");
        ASSERT_NE(WaitFor("R2 " + id + " Play Successfully Completed " + clip), "");
        EXPECT_EQ(Frames() - before, 25u);

        // To 1 s: every picture before 1 s on air, stopped soon after (the
        // tick polls every 50 ms; the picture at 1 s may or may not be out).
        before = Frames();
        id = NextId(n);
        Send("C " + id + " Queue Level=Play; Filename=X:\\" + clip + "; PlayToTime=1000;");
        ASSERT_NE(WaitFor("R2 " + id + " Successfully stopped the current play."), "");
        EXPECT_GE(Frames() - before, 25u);
        EXPECT_LE(Frames() - before, 32u);

        // Paused at the start, sought to 1.2 s: 1.8 s left, then the rest plays.
        id = NextId(n);
        Send("C " + id + " Queue Level=Play; Filename=X:\\" + clip + "; PauseAtStart;");
        ASSERT_NE(WaitFor("R1 " + id + " Started playing " + clip), "");
        Send("C " + id + " Seek MSFromStart=1200;");
        ASSERT_NE(WaitFor("R2 " + id + " Seek Successfully completed."), "");
        EXPECT_NE(WaitFor("R3 " + id + " Time Left: 00:00:01.800", 5000), "");
        // Frame 74 of 25 fps is 2,961 ms (frames count from 1 ms past the frame's start).
        Send("C " + id + " Seek FrameRateX1000=25000; FramesFromStart=74;");
        EXPECT_NE(WaitFor("R3 " + id + " Time Left: 00:00:00.039", 5000), "");
        before = Frames();
        Send("C " + id + " Seek MSFromStart=2000;");
        EXPECT_NE(WaitFor("R3 " + id + " Time Left: 00:00:01.000", 5000), "");
        Send("C " + id + " Pause Restart;");
        ASSERT_NE(WaitFor("R2 " + id + " Play Successfully Completed " + clip), "");
        EXPECT_GE(Frames() - before, 25u);
        EXPECT_LE(Frames() - before, 27u); // the paused picture shown again after a seek or two
    }
    EXPECT_EQ(std::count_if(m_Seen.begin(), m_Seen.end(), [](const std::string& l) { return l.rfind("R0 ", 0) == 0; }),
              2) << "only the two play-to stops' R0 lines";
}

TEST_F(MpegPlayoutE2E, SixtySecondClipSeeksAndReportsTimeLeftToTheFrame)
{
    Send("C 2 1 201 Queue Level=Play; Filename=X:\\long.mpg; PauseAtStart;");
    ASSERT_NE(WaitFor("R1 2 1 201 Started playing long.mpg", 30000), "");
    Send("C 2 1 201 Seek MSFromStart=30000;");
    EXPECT_NE(WaitFor("R3 2 1 201 Time Left: 00:00:30.000", 5000), "");
    Send("C 2 1 201 Seek MSFromStart=90000;"); // clamped to the clip's end
    EXPECT_NE(WaitFor("R3 2 1 201 Time Left: 00:00:00.000", 5000), "");
    Send("C 2 1 201 Seek MSFromStart=59000;");
    EXPECT_NE(WaitFor("R3 2 1 201 Time Left: 00:00:01.000", 5000), "");
    const size_t before = Frames();
    Send("C 2 1 201 Pause Restart;");
    ASSERT_NE(WaitFor("R2 2 1 201 Play Successfully Completed long.mpg"), "");
    EXPECT_GE(Frames() - before, 25u);
    EXPECT_LE(Frames() - before, 27u);

    Send("C 2 2 202 Queue Level=Play; Filename=X:\\long.mpg; PlayFromTime=59960;");
    ASSERT_NE(WaitFor("R2 2 2 202 Play Successfully Completed long.mpg"), "");
    Send("C 2 3 203 Queue Level=Play; Filename=X:\\long.mpg; PlayFromTime=60040;");
    EXPECT_NE(WaitFor("R0 2 3 203 Error. Error. Can't play from middle of the file For filename long.mpg"), "");
}

// Seeks to 10 %, 50 % and 90 % of short clips and past their end: each seek
// is answered once, the picture at the target goes on air, the rest of the
// clip follows to its last picture, and the clip ends in one R2.
TEST_F(MpegPlayoutE2E, SeeksInShortClipsPutTheTargetOnAirAndPlayToTheEnd)
{
    int n = 0;
    for (const auto& [clip, count] : kShortClips)
    {
        // The whole clip once: its pictures' times and its length.
        size_t before = Frames();
        std::string id = NextId(n);
        Send("C " + id + " Queue Level=Play; Filename=X:\\" + clip + ";");
        ASSERT_NE(WaitFor("R2 " + id + " Play Successfully Completed " + clip), "") << clip;
        const std::vector<int64_t> all = FrameTimes(before);
        ASSERT_GE(all.size(), static_cast<size_t>(count)) << clip;
        const int64_t first = all.front();
        const int64_t last = all.back();
        const int64_t lengthMS = (last - first + kFrame) / 10000;
        for (int percent : {10, 50, 90, 150})
        {
            const std::string what = clip + " at " + std::to_string(percent) + " %";
            SCOPED_TRACE(what);
            const int64_t targetMS = lengthMS * percent / 100;
            // The picture shown from the target on (the last one past the end).
            const int64_t at = std::min(first + targetMS * 10000 / kFrame * kFrame, last);
            before = Frames();
            id = NextId(n);
            Send("C " + id + " Queue Level=Play; Filename=X:\\" + clip + "; PauseAtStart;");
            ASSERT_NE(WaitFor("R1 " + id + " Started playing " + clip), "");
            Send("C " + id + " Seek MSFromStart=" + std::to_string(targetMS) + ";");
            ASSERT_NE(WaitFor("R2 " + id + " Seek Successfully completed."), "");
            Send("C " + id + " Pause Restart;");
            ASSERT_NE(WaitFor("R2 " + id + " Play Successfully Completed " + clip), "");
            WaitFor("no such line", 300); // anything the server still sends for the request
            EXPECT_EQ(Count("R2 " + id + " Seek"), 1u);
            EXPECT_EQ(Count("R0 " + id + " "), 0u);
            EXPECT_EQ(Count("R2 " + id + " Play Successfully Completed"), 1u);
            // The card ends with the target picture and every one after it, in order.
            const std::vector<int64_t> times = FrameTimes(before);
            const size_t tail = static_cast<size_t>((last - at) / kFrame) + 1;
            ASSERT_GE(times.size(), tail) << what;
            const size_t start = times.size() - tail;
            EXPECT_GE(times[start], at);
            EXPECT_LT(times[start], at + kFrame);
            for (size_t i = start + 1; i < times.size(); ++i)
                EXPECT_EQ(times[i], at + static_cast<int64_t>(i - start) * kFrame) << i;
            // Nothing after the target picture came before it.
            for (size_t i = 0; i < start; ++i)
                EXPECT_LE(times[i], at) << i;
        }
    }
}
} // namespace

