// The real server over TCP: the Queue command's technical-log line names the
// clip's length as the media-file information reads it (WAV chunks, a
// sidecar that holds while the clip is unchanged).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "support/line_client.h"
#include "support/server_process.h"
#include "support/temp_dir.h"
#include "unit/engines/clip_fixtures.h"
#include "unit/engines/riff_builders.h"

TEST(ClipLengthLog, QueueLogsTheLengthOfTheClip)
{
    testsupport::ServerProcess server;
    const std::string share = server.Path("share");
    // The share folder must exist before the clips are written into it, and the Path Mapping below
    // points \\server\share at it.
    mkdir(share.c_str(), 0755);
    // 2 s of 8000 samples a second, 8 bits, one channel.
    testsupport::WriteFile(share + "/tone.wav",
                           riff::Riff("WAVE", riff::Chunk("fmt ", riff::PcmFormat(1, 8000, 8)) +
                                                  riff::Chunk("data", std::string(16000, '\x80'))));
    std::filesystem::copy_file(clips::Get(clips::kCifMpg), share + "/news.mpg");
    // The sidecar records 3000 ms for the clip as copied, so news.mpg is expected to log 3000.
    clips::WriteIngestSidecar(share + "/news.mpg", share + "/news.mtx", 3000);
    std::filesystem::copy_file(clips::Get(clips::kCifMpg), share + "/old.mpg");
    // old.mpg gets the same sidecar, but the append below changes the clip after it was written,
    // so the sidecar no longer holds and the expected length is 0.
    clips::WriteIngestSidecar(share + "/old.mpg", share + "/old.mtx", 3000);
    {
        std::ofstream out(share + "/old.mpg", std::ios::app | std::ios::binary);
        out << "changed after ingest";
    }

    // TechLogEnable turns on the technical log that the Queue line is searched for, and the
    // mapping lets the UNC Filenames resolve to the share.
    server.WriteIni("[Log]\nEnable=Yes\nTechLogEnable=Yes\nPath=" + server.Path("Log") + "\n"
                    "[Path Mapping]\n\\\\server\\share=" + share + "\n");
    ASSERT_TRUE(server.Start());
    std::unique_ptr<testsupport::LineClient> client = testsupport::ConnectWhenListening(server);
    ASSERT_TRUE(client->Connected()) << server.Stderr();

    struct Case
    {
        const char* file;
        int lengthMs;
    };
    // The WAV length is data bytes over bytes per second: 16000 / (8000 × 1 byte × 1 channel) = 2
    // s, so 2000 ms.
    const Case cases[] = {{"tone.wav", 2000}, {"news.mpg", 3000}, {"old.mpg", 0}};
    // Each command gets its own sequence number so its reply can be matched.
    int sequence = 1;
    for (const Case& c : cases)
    {
        const std::string line = "C 0 " + std::to_string(sequence) + " 1 Queue Level=Queue;Filename=\\\\server\\share\\" +
                                 c.file + ";";
        ASSERT_TRUE(client->SendLine(line));
        EXPECT_EQ(client->ReadLine(30000), "R2 0 " + std::to_string(sequence) + " 1 Operation Successfully completed.")
            << c.file;
        ++sequence;
    }
    // The logs are read only after the server has stopped.
    EXPECT_EQ(server.Stop(), 0);
    const std::string logs = testsupport::ReadFilesIn(server.Path("Log"));
    for (const Case& c : cases)
        EXPECT_NE(logs.find("Queuing operation. Filename = " + std::string(c.file) + ", LengthInMS = " +
                            std::to_string(c.lengthMs) + ", eQueueLevelDesired = 0"),
                  std::string::npos)
            << c.file << "\n"
            << logs;
}
