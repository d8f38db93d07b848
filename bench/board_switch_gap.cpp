// Decoder-board figures on the emulated board, in real time: the gap in
// frames at each switch over 50 clips played back to back (goal 0, read from
// the board's on-air timeline), the cost of one play poll while a clip plays,
// the longest tick gap while the next clip's index builds during play (goal
// under 60 ms), and the index build of a long MPEG program stream against
// reading the file.
//   bench_board_switch_gap [seconds of the long clip, default 600]
#include "queue/queue_entry.h"
#include "engines/board/stradis_graph.h"
#include "engines/board/stradis_host.h"
#include "engines/board/stradis_library.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

class BenchHost : public IStradisHost
{
public:
    CQueue* pPlaying = nullptr;
    CQueue* PlayingEntry() override { return pPlaying; }
};

bool Run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

std::unique_ptr<CQueue> NamedEntry(const std::string& folder, const std::string& name, int64_t run)
{
    auto e = std::make_unique<CQueue>();
    e->m_strPath = folder + "/";
    e->m_strFilename = name;
    e->m_eQueueLevelDesired = QL_PLAY;
    e->m_eQueueStatus = QST_BUFFER_INIT_RETRY;
    e->m_n64BufferStartTicks = run;
    e->GetGraph(2);
    return e;
}

std::unique_ptr<CQueue> Entry(const std::string& folder, int i)
{
    return NamedEntry(folder, "clip" + std::to_string(i) + ".mpg", i + 1);
}

// Buffer calls until the engine stops asking for another tick; a wait for
// the index worker is no attempt.
bool BufferToEnd(CQueue* e)
{
    std::string error;
    for (int i = 0; i < 250;)
    {
        if (e->ExistingGraph()->Buffer(e, e->m_strPath + e->m_strFilename, &error) ||
            e->m_eQueueStatus != QST_BUFFER_INIT_RETRY)
            return e->m_eQueueStatus == QST_BUFFERED || e->m_eQueueStatus == QST_PLAYING;
        if (static_cast<CStradisGraph*>(e->ExistingGraph())->IndexPending())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        else
            ++i;
    }
    return false;
}

// Ticks every 50 ms, each polling the clip on air and buffering the next one,
// until the next one is buffered; the longest gap between tick starts in ms.
double LongestTickGapWhileIndexing(CQueue* onAir, CQueue* next)
{
    std::string error;
    double longest = 0;
    auto previous = Clock::now();
    for (int i = 0; i < 20 * 600; ++i)
    {
        const auto start = Clock::now();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(start - previous).count());
        previous = start;
        onAir->ExistingGraph()->Play(onAir, &error);
        if (next->ExistingGraph()->Buffer(next, next->m_strPath + next->m_strFilename, &error) ||
            next->m_eQueueStatus != QST_BUFFER_INIT_RETRY)
            break;
        std::this_thread::sleep_until(start + std::chrono::milliseconds(50));
    }
    return longest;
}
} // namespace

int main(int argc, char** argv)
{
    const int longSeconds = argc > 1 ? std::atoi(argv[1]) : 600;
    char folderTemplate[] = "/tmp/board_bench_XXXXXX";
    const std::string folder = ::mkdtemp(folderTemplate);
    ::setenv("CARDOVELLINE_VIRTUAL_OUTPUT", folder.c_str(), 1);
    const std::string clip = folder + "/clip0.mpg";
    if (!Run("ffmpeg -v error -y -f lavfi -i testsrc2=size=352x288:rate=25 -frames:v 8 -c:v mpeg2video -g 4 -f vob '" +
             clip + "'"))
    {
        std::fprintf(stderr, "ffmpeg failed\n");
        return 1;
    }
    constexpr int kClips = 50;
    for (int i = 1; i < kClips; ++i)
        Run("cp '" + clip + "' '" + folder + "/clip" + std::to_string(i) + ".mpg'");

    BenchHost host;
    SetStradisHost(&host);
    CStradisGraph board;
    board.GlobalInit();
    if (!CStradisGraph::m_hStradisDecoder)
    {
        std::fprintf(stderr, "no board: %s\n", CStradisLibrary::Instance().LoadError().c_str());
        return 1;
    }

    // 50 clips back to back, polled every 20 ms as the tick would.
    std::vector<std::unique_ptr<CQueue>> entries;
    for (int i = 0; i < kClips; ++i)
        entries.push_back(Entry(folder, i));
    std::string error;
    BufferToEnd(entries[0].get());
    host.pPlaying = entries[0].get();
    entries[0]->ExistingGraph()->Play(entries[0].get(), &error);
    double pollSeconds = 0;
    long polls = 0;
    for (int i = 0; i < kClips; ++i)
    {
        CQueue* e = entries[size_t(i)].get();
        if (i + 1 < kClips)
            BufferToEnd(entries[size_t(i) + 1].get());
        while (e->m_eQueueStatus == QST_PLAYING)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const auto t0 = Clock::now();
            e->ExistingGraph()->Play(e, &error);
            pollSeconds += Seconds(t0);
            ++polls;
        }
        CQueue* slot = e;
        e->ExistingGraph()->CleanupPlay(&slot, "bench");
        host.pPlaying = i + 1 < kClips ? entries[size_t(i) + 1].get() : nullptr;
    }

    // Gaps: frame slots between one clip's last frame and the next clip's first.
    std::ifstream timeline(folder + "/Stradis Board 1.frames");
    int64_t previousTime = -1, gapFrames = 0, switches = 0;
    std::string previousClip;
    for (std::string line; std::getline(timeline, line);)
    {
        std::istringstream f(line);
        int64_t index, time, arrival;
        std::string checksum, what;
        f >> index >> checksum >> time >> arrival >> what;
        const std::string clipName = what.substr(0, what.find(':'));
        if (what != "BLACK" && !previousClip.empty() && clipName != previousClip)
        {
            ++switches;
            gapFrames += (time - previousTime) / 400000 - 1;
        }
        if (what != "BLACK")
            previousClip = clipName, previousTime = time;
    }
    std::printf("switches %lld, frames lost at switches %lld (goal 0)\n", (long long)switches, (long long)gapFrames);
    std::printf("play poll while a clip plays: %.1f us on average over %ld polls\n", pollSeconds / polls * 1e6, polls);

    // Index build of a long program stream against reading it.
    const std::string longClip = folder + "/long.mpg";
    if (Run("ffmpeg -v error -y -f lavfi -i testsrc2=size=720x576:rate=25 -t " + std::to_string(longSeconds) +
            " -c:v mpeg2video -b:v 4M -g 12 -bf 2 -f vob '" + longClip + "'"))
    {
        // A clip on air while the long clip, queued next, is indexed.
        const std::string onAirClip = folder + "/onair.mpg";
        Run("ffmpeg -v error -y -f lavfi -i testsrc2=size=352x288:rate=25 -frames:v 1500 -c:v mpeg2video -g 12 -f vob '" +
            onAirClip + "'");
        auto onAir = NamedEntry(folder, "onair.mpg", 1000);
        auto next = NamedEntry(folder, "long.mpg", 1001);
        if (BufferToEnd(onAir.get()))
        {
            host.pPlaying = onAir.get();
            onAir->ExistingGraph()->Play(onAir.get(), &error);
            const double gap = LongestTickGapWhileIndexing(onAir.get(), next.get());
            std::printf("longest tick gap while the next clip's index builds during play: %.1f ms (goal under 60 ms)\n",
                        gap);
            for (CQueue* e : {next.get(), onAir.get()})
            {
                CQueue* slot = e;
                e->ExistingGraph()->CleanupPlay(&slot, "bench");
            }
            host.pPlaying = nullptr;
        }
        std::remove((folder + "/long.stx").c_str());

        auto t0 = Clock::now();
        Run("cat '" + longClip + "' > /dev/null");
        const double cat = Seconds(t0);
        CStradisLibrary& lib = CStradisLibrary::Instance();
        const StradisHandle settings = lib.SettingsCreate(-1);
        lib.FileOpen(CStradisGraph::m_hStradisDecoder, longClip, settings);
        t0 = Clock::now();
        const int32_t r = lib.IndexInit(settings, STRADIS_INDEX_BUILD, nullptr, nullptr, folder + "/", "long.stx");
        const double build = Seconds(t0);
        std::printf("index build of %d s of MPEG-2: %.3f s (result %d), cat %.3f s, ratio %.1f\n", longSeconds, build,
                    r, cat, cat > 0 ? build / cat : 0.0);
        lib.FileClose(CStradisGraph::m_hStradisDecoder, settings);
        lib.SettingsDelete(settings);
    }
    board.GlobalDeInit();
    SetStradisHost(nullptr);
    Run("rm -rf '" + folder + "'");
    return 0;
}
