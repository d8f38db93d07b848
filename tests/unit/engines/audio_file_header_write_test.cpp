/*
 * Checks WriteHeader and reads each result back with ReadHeader. For WAV files the tag text goes
 * into a LIST/INFO chunk behind the data; for AVI files an INFO list is appended or replaced. For
 * a file continued by a second RIFF chunk, or a clip that is not RIFF, the text goes into a ".mtx"
 * sidecar. The tests compare the bytes written, each field read back, and the message returned on
 * failure.
 */
#include "engines/media_info/audio_file_header.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/time_helpers.h"
#include "engines/media_info/metadata_block.h"
#include "riff_builders.h"
#include "support/temp_dir.h"

using namespace riff;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;
using H = CAudioFileHeader;

namespace
{
// extra goes between the fmt and data chunks. At 8000 bytes/s, dataBytes / 8 gives the length in
// ms.
std::string SmallWav(size_t dataBytes, const std::string& extra = "")
{
    return Riff("WAVE", Chunk("fmt ", PcmFormat(1, 8000, 8)) + extra + Chunk("data", std::string(dataBytes, '\x80')));
}

// Every text gets a distinct value. Some then get spaces, commas, a CR and an intro longer than
// the clip, to test escaping and clamping. Each day-part flag whose index divides by 3 is off.
void FillTexts(H& h)
{
    for (int i = 0; i < H::kTextCount; ++i)
        h.m_Texts[i] = "text " + std::to_string(i);
    h.m_Texts[H::Description] = "  news, sport, weather ";
    h.m_Texts[H::Year] = "a, b";
    h.m_Texts[H::Album] = "cut\rhere";
    h.m_Texts[H::IntroTime] = "1.5";
    for (int i = 0; i < 168; ++i)
        h.m_DayPartFlags[i] = i % 3 != 0;
}
} // namespace

TEST(AudioFileHeaderWrite, WavBlockReadsBackFieldForField)
{
    TempDir dir;
    const std::string path = dir / "a.wav";
    WriteFile(path, SmallWav(8001)); // odd data: the list goes behind its pad byte
    H written;
    FillTexts(written);
    ASSERT_TRUE(written.WriteHeader(path, true));

    const std::string bytes = ReadFile(path);
    // 12 for the RIFF header, 24 for the fmt chunk, 8 for the data header, then 8001 data bytes
    // plus 1 pad byte, which is 8002.
    const size_t listPos = 12 + 24 + 8 + 8002;
    ASSERT_GT(bytes.size(), listPos + 20);
    EXPECT_EQ(bytes.substr(listPos, 4), "LIST");
    // After the list is appended, the RIFF size at offset 4 must cover the whole file minus its
    // 8-byte header.
    EXPECT_EQ(ReadLE32At(bytes, 4), bytes.size() - 8);
    // The new list must end exactly at the end of the file.
    EXPECT_EQ(listPos + 8 + ReadLE32At(bytes, listPos + 4), bytes.size());

    H read;
    ASSERT_TRUE(read.ReadHeader(path, false));
    EXPECT_EQ(read.LengthInMS, 1000);
    for (int i = 0; i < metadata_block::kTagCount; ++i)
    {
        std::string expected = written.m_Texts[i];
        if (i == H::Description)
            expected = "news_ sport_ weather";
        else if (i == H::Year)
            expected = "a, b"; // commas are kept behind the first 16 fields
        else if (i == H::Album)
            expected = "cut";
        EXPECT_EQ(read.m_Texts[i], expected) << i;
    }
    EXPECT_EQ(read.m_DayPartFlags, written.m_DayPartFlags);
    EXPECT_EQ(read.m_nIntroMs, 1000); // 1.5 s cut to the 1 s clip
}

TEST(AudioFileHeaderWrite, OddBlockLayoutAndWavPlacement)
{
    TempDir dir;
    H h;
    // Choose a description so that the block has an odd length.
    std::string block = h.BuildTagText();
    if (block.size() % 2 == 0)
        h.m_Texts[H::Description] = "x";
    block = h.BuildTagText();
    ASSERT_EQ(block.size() % 2, 1u);

    // An existing "LIST"/"INFO" in front of the data is kept, and the chunks
    // behind the data are replaced by the new list.
    const std::string oldInfo = Chunk("LIST", "INFO" + Chunk("ICMT", "KVRXBEGN\r\nKVRXDESC:old\r\nKVRXENDL:"));
    const std::string original = Riff("WAVE", Chunk("fmt ", PcmFormat(1, 8000, 8)) + oldInfo +
                                                   Chunk("data", std::string(100, '\x80')) + Chunk("junk", "behind"));
    const std::string path = dir / "b.wav";
    WriteFile(path, original);
    ASSERT_TRUE(h.WriteHeader(path, false));
    const std::string bytes = ReadFile(path);
    const size_t listPos = 12 + 24 + oldInfo.size() + 8 + 100;
    // Every byte between the RIFF size and the new list stays as it was, including the old INFO
    // list, fmt and data. The "junk" chunk behind the data is gone.
    EXPECT_EQ(bytes.substr(8, listPos - 8), original.substr(8, listPos - 8));
    // The list size is 4 for "INFO", plus 8 for the ICMT header, plus the block, plus 1 NUL.
    EXPECT_EQ(ReadLE32At(bytes, listPos + 4), block.size() + 1 + 12);
    // The ICMT size counts the trailing NUL, which makes it even, so no further pad byte follows.
    EXPECT_EQ(ReadLE32At(bytes, listPos + 16), block.size() + 1);
    EXPECT_EQ(bytes.substr(listPos + 20, block.size()), block);
    EXPECT_EQ(bytes.size(), listPos + 20 + block.size() + 1);
    EXPECT_EQ(bytes.back(), '\0');

    H read;
    ASSERT_TRUE(read.ReadHeader(path, false));
    EXPECT_EQ(read.m_Texts[H::Description], "old"); // the first list found
}

TEST(AudioFileHeaderWrite, Failures)
{
    TempDir dir;
    H h;
    std::string message;
    WriteFile(dir / "nodata.wav", Riff("WAVE", Chunk("fmt ", PcmFormat(1, 8000, 8))));
    // The optional third argument receives the failure text.
    EXPECT_FALSE(h.WriteHeader(dir / "nodata.wav", true, &message));
    EXPECT_EQ(message, "File has no data chunk.");

    // A data chunk that claims more than the file holds: the file stays as it was.
    const std::string unfinished = "RIFF" + LE32(0xFFFFFFF0u) + "WAVE" + Chunk("fmt ", PcmFormat(1, 8000, 8)) +
                                   "data" + LE32(0xFFFFFF00u) + std::string(100, 0);
    WriteFile(dir / "unfinished.wav", unfinished);
    message.clear();
    EXPECT_FALSE(h.WriteHeader(dir / "unfinished.wav", true, &message));
    EXPECT_EQ(message, "Error writing wave file.");
    // The failed write leaves the file's bytes untouched.
    EXPECT_EQ(ReadFile(dir / "unfinished.wav"), unfinished);

    message.clear();
    EXPECT_FALSE(h.WriteHeader(dir / "missing.wav", true, &message));
    EXPECT_EQ(message, "Error opening wave file.");

    // A read-only clip fails, although only its sidecar would be written.
    WriteFile(dir / "ro.mpg", "mpeg");
    chmod((dir / "ro.mpg").c_str(), 0444);
    message.clear();
    if (geteuid() != 0) // root opens read-only files for writing anyway
    {
        EXPECT_FALSE(h.WriteHeader(dir / "ro.mpg", true, &message));
        EXPECT_EQ(message, "Error opening wave file.");
    }
    message.clear();
    // A missing clip with false as the second argument fails without setting a message.
    EXPECT_FALSE(h.WriteHeader(dir / "missing.mpg", false, &message));
    EXPECT_EQ(message, "");
}

TEST(AudioFileHeaderWrite, SidecarReadsBack)
{
    TempDir dir;
    // The sidecar name replaces only the last extension, giving "show.v1.mtx".
    const std::string clip = dir / "show.v1.mxf";
    WriteFile(clip, "some clip");
    H w;
    FillTexts(w);
    w.LengthInMS = 61000;
    w.FrameRateX1000 = 25000;
    // The initializer order is name, start ms, end ms, first frame, last frame. Segment 0's values
    // are written but replaced on reading.
    w.m_Segments[0] = {"ignored", 5, 6, 7, 8};
    w.m_Segments[1] = {"Intro", 0, 4000, 0, 100};
    w.m_Segments[2] = {"Part, two", 4000, 8000, 100, 200};
    w.m_Segments[99] = {"", 1234, 0, 31, 0};
    ASSERT_TRUE(w.WriteHeader(clip, false));

    const std::string text = ReadFile(dir / "show.v1.mtx");
    // Unlike the WAV block, the sidecar keeps spaces and commas as they are.
    EXPECT_EQ(text.substr(0, 31), "Description=  news, sport, weat");
    // Text 22 is written right after LengthInMS under the key FileDateAtIngest.
    EXPECT_NE(text.find("\r\nLengthInMS=61000\r\nFileDateAtIngest=text 22\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nFrameRateX1000=25000\r\nSegmentName00=ignored\r\n"), std::string::npos);
    EXPECT_EQ(text.find("SegmentFirstFrame01"), std::string::npos); // starts at 0 ms
    // No end marker is written.
    EXPECT_EQ(text.find("MtxEnd"), std::string::npos);

    H r;
    // The result is not checked; the clip is not RIFF, and the values come from the sidecar.
    r.ReadHeader(clip, false);
    EXPECT_EQ(r.LengthInMS, 61000);
    EXPECT_EQ(r.FrameRateX1000, 25000);
    for (int i = 0; i < H::kTextCount; ++i)
    {
        if (i == H::Album) // a CR in a value ends its line
            continue;
        EXPECT_EQ(r.m_Texts[i], w.m_Texts[i]) << i;
    }
    EXPECT_EQ(r.m_DayPartFlags, w.m_DayPartFlags);
    EXPECT_EQ(r.m_Segments[0].strName, "Entire File");
    EXPECT_EQ(r.m_Segments[0].nEndMs, 61000);
    EXPECT_EQ(r.m_Segments[1].strName, "Intro");
    EXPECT_EQ(r.m_Segments[1].nStartMs, 0);
    // On reading, times come from the frames: frame 100 at 25 frames/s is 4000 ms.
    EXPECT_EQ(r.m_Segments[1].nEndMs, FrameToMs(100, 25000));
    EXPECT_EQ(r.m_Segments[2].strName, "Part, two");
    EXPECT_EQ(r.m_Segments[2].nStartMs, FrameToMs(100, 25000));
    EXPECT_EQ(r.m_Segments[2].nLastFrame, 200);
    EXPECT_EQ(r.m_Segments[99].nFirstFrame, 31);
}

TEST(AudioFileHeaderWrite, AviFiles)
{
    TempDir dir;
    const std::string hdrl = Chunk("LIST", "hdrl" + Chunk("avih", std::string(56, 'h')));
    const std::string movi = Chunk("LIST", "movi" + Chunk("00dc", std::string(300, 'v')));
    const std::string idx = Chunk("idx1", std::string(16, 'i'));
    const std::string info = Chunk("LIST", "INFO" + Chunk("ISFT", "muxer"));
    H h;
    h.m_Texts[H::Description] = "avi";
    // The expected list is built from the same tag text that WriteHeader writes.
    const std::string list = metadata_block::BuildMetadataList(h.BuildTagText());
    struct Case
    {
        const char* what;
        std::string before;
        std::string after; // expected
    };
    std::string hidden = info;
    // The four bytes after the list's size are replaced with the literal shown, so the list keeps
    // its size and place.
    hidden.replace(8, 4, "QV$$");
    const Case cases[] = {
        {"no INFO list: appended", Riff("AVI ", hdrl + movi + idx), Riff("AVI ", hdrl + movi + idx + list)},
        {"INFO list last: replaced", Riff("AVI ", hdrl + movi + info), Riff("AVI ", hdrl + movi + list)},
        {"INFO list inside: hidden", Riff("AVI ", hdrl + info + movi), Riff("AVI ", hdrl + hidden + movi + list)},
    };
    for (const Case& c : cases)
    {
        const std::string path = dir / "a.avi";
        WriteFile(path, c.before);
        ASSERT_TRUE(h.WriteHeader(path, false)) << c.what;
        EXPECT_EQ(ReadFile(path), c.after) << c.what;
    }

    // A file continued by a second RIFF chunk keeps every byte; the metadata
    // goes to the sidecar.
    const std::string continued = Riff("AVI ", hdrl + movi + idx) + Riff("AVIX", movi);
    const std::string path = dir / "long.avi";
    WriteFile(path, continued);
    ASSERT_TRUE(h.WriteHeader(path, false));
    EXPECT_EQ(ReadFile(path), continued);
    EXPECT_NE(ReadFile(dir / "long.mtx").find("Description=avi\r\n"), std::string::npos);
}
