/*
 * Builds RIFF/WAVE files in memory with the riff builders and writes each one to a temporary clip.
 * Each file is read with ReadHeader, which the tests check for the result, the length in ms, the
 * sample rate, and the description taken from a metadata block inside a LIST/INFO/ICMT chunk.
 * Further tests check that chunk data beats a sidecar, and that cutting the file at every possible
 * length still reads cleanly.
 */
#include "engines/media_info/audio_file_header.h"

#include <gtest/gtest.h>

#include "engines/media_info/metadata_block.h"
#include "riff_builders.h"
#include "support/temp_dir.h"

using namespace riff;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace
{
// A minimal metadata block: a begin marker, the description, an intro time of 2.5 s and an end
// marker.
std::string Block(const std::string& description)
{
    return "KVRXBEGN\r\nKVRXDESC:" + description + "\r\nKVRXINTM:2.5\r\nKVRXENDL:";
}
} // namespace

TEST(AudioFileHeaderWav, LengthFormatAndBlock)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        bool result;
        int32_t lengthMs;
        uint32_t sampleRate;
        std::string description;
    };
    // 1 channel of 8-bit samples at 8000/s gives 8000 bytes per second, so every 8 data bytes make
    // 1 ms.
    const std::string pcm8 = PcmFormat(1, 8000, 8);
    const std::string info = Chunk("LIST", "INFO" + Chunk("ICMT", Block("Morning news")));
    // The comment chunk claims 4000 bytes but the file ends 20 bytes into it.
    const std::string shortIcmt = "LIST" + LE32(4012) + "INFO" + "ICMT" + LE32(4000) +
                                  "KVRXBEGN\r\nKVRXDESC:ab\r\n";
    // A format chunk longer than the format buffer: read as far as the buffer goes.
    const std::string longFormat = PcmFormat(2, 48000, 16) + std::string(400, 'x');
    // Lengths follow data bytes divided by bytes per second: 800 bytes give 100 ms. In the
    // truncated case the header takes 44 bytes (12 RIFF + 24 fmt + 8 data header), leaving 4000
    // bytes, which gives 500 ms. The non-PCM case has 48000 bytes at a byte rate of 16000, which
    // gives 3000 ms. The long format has 2 channels of 16 bits at 48000/s, which is 192000
    // bytes/s, so 19200 bytes give 100 ms. A failed read may still report a rate it parsed.
    const Case cases[] = {
        {"1 ch, 8 bit, 8000/s, 80,000 bytes", Riff("WAVE", Chunk("fmt ", pcm8) + Chunk("data", std::string(80000, '\x80'))),
         true, 10000, 8000, ""},
        {"metadata block behind the data", Riff("WAVE", Chunk("fmt ", pcm8) + Chunk("data", std::string(800, 0)) + info),
         true, 100, 8000, "Morning news"},
        {"truncated data: the bytes present count",
         Riff("WAVE", Chunk("fmt ", pcm8) + Chunk("data", std::string(80000, 0))).substr(0, 44 + 4000), true, 500,
         8000, ""},
        {"zero rate", Riff("WAVE", Chunk("fmt ", PcmFormat(1, 0, 8)) + Chunk("data", std::string(100, 0))), false, 0,
         0, ""},
        {"zero channels", Riff("WAVE", Chunk("fmt ", Format(1, 0, 8000, 0, 16)) + Chunk("data", std::string(100, 0))),
         false, 0, 8000, ""},
        {"non-PCM uses the byte rate", Riff("WAVE", Chunk("fmt ", Format(0x55, 2, 44100, 16000, 0)) + Chunk("data", std::string(48000, 0))),
         true, 3000, 44100, ""},
        {"short comment chunk", Riff("WAVE", Chunk("fmt ", pcm8) + Chunk("data", std::string(8000, 0))) + shortIcmt,
         true, 1000, 8000, "ab"},
        {"long format chunk", Riff("WAVE", Chunk("fmt ", longFormat) + Chunk("data", std::string(19200, 0))), true,
         100, 48000, ""},
        {"format chunk shorter than a format", Riff("WAVE", Chunk("fmt ", std::string("\x01\x00\x01\x00", 4)) + Chunk("data", "ab")),
         false, 0, 0, ""},
        {"no data chunk", Riff("WAVE", Chunk("fmt ", pcm8)), false, 0, 8000, ""},
        {"no format chunk", Riff("WAVE", Chunk("data", std::string(100, 0))), false, 0, 0, ""},
        {"first chunk not RIFF", "RIFX" + Riff("WAVE", Chunk("fmt ", pcm8)).substr(4), false, 0, 0, ""},
        {"shorter than 12 bytes", "RIFF", false, 0, 0, ""},
    };
    // One directory and path are reused: each case overwrites clip.wav and reads it into a fresh
    // header.
    TempDir dir;
    for (const Case& c : cases)
    {
        const std::string path = dir / "clip.wav";
        WriteFile(path, c.bytes);
        CAudioFileHeader h;
        EXPECT_EQ(h.ReadHeader(path, false), c.result) << c.what;
        EXPECT_EQ(h.LengthInMS, c.lengthMs) << c.what;
        EXPECT_EQ(h.m_nSampleRate, c.sampleRate) << c.what;
        EXPECT_EQ(h.m_Texts[CAudioFileHeader::Description], c.description) << c.what;
    }
}

// The file's chunks supply the length and description even though a sidecar sits beside it.
TEST(AudioFileHeaderWav, ChunksWinOverASidecar)
{
    TempDir dir;
    WriteFile(dir / "a.wav",
              Riff("WAVE", Chunk("fmt ", PcmFormat(1, 8000, 8)) + Chunk("data", std::string(8000, 0)) +
                               Chunk("LIST", "INFO" + Chunk("ICMT", Block("from, the chunk")))));
    WriteFile(dir / "a.mtx", "Description=from the sidecar\r\nLengthInMS=99999\r\n");
    CAudioFileHeader h;
    ASSERT_TRUE(h.ReadHeader(dir / "a.wav", false));
    // 8000 data bytes at 8000 bytes/s give 1000 ms, not the sidecar's 99999.
    EXPECT_EQ(h.LengthInMS, 1000);
    // A comma read from the chunk's description comes back as an underscore.
    EXPECT_EQ(h.m_Texts[CAudioFileHeader::Description], "from_ the chunk");
    EXPECT_EQ(h.m_nIntroMs, 1000); // 2.5 s, but not beyond the length
}

TEST(AudioFileHeaderWav, CutAtEveryLength)
{
    // However short the file, reading ends cleanly and the length follows
    // the bytes present.
    const std::string full = Riff("WAVE", Chunk("fmt ", PcmFormat(1, 8000, 8)) + Chunk("data", std::string(800, 0)) +
                                              Chunk("LIST", "INFO" + Chunk("ICMT", Block("cut"))));
    TempDir dir;
    const std::string path = dir / "cut.wav";
    // Tries every prefix length from the empty file to the whole file.
    for (size_t n = 0; n <= full.size(); ++n)
    {
        WriteFile(path, full.substr(0, n));
        CAudioFileHeader h;
        const bool ok = h.ReadHeader(path, false);
        // Reading succeeds once the 44 bytes up to the data header are present.
        EXPECT_EQ(ok, n >= 44) << n;
        // The data bytes present, capped at 800. For example, n = 444 leaves 400 bytes, which
        // gives 50 ms.
        const int32_t present = n > 44 ? int32_t(std::min<size_t>(n - 44, 800)) : 0;
        EXPECT_EQ(h.LengthInMS, present * 1000 / 8000) << n;
    }
}
