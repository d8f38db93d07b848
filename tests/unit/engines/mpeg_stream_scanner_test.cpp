/*
 * Tests the MPEG stream scanner by feeding it bytes in chunks of several sizes through Feed, then
 * calling Finish and reading Result. The picture sink, when set, receives one entry per picture
 * header, with its offsets. Generated program-stream clips must give exact picture, frame and rate
 * counts. Hand-built elementary streams check how field pictures, repeated fields and a missing
 * sequence header turn into frames. A hand-built program stream checks packet parsing and pack
 * offsets, and random or damaged bytes must end without counting too many pictures.
 */
#include "engines/media_info/mpeg_stream_scanner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "clip_fixtures.h"
#include "support/temp_dir.h"

namespace
{
// Feeds the bytes in consecutive chunks of `block` bytes, with the last chunk taking what remains
// (10 bytes with block 4 go in as 4, 4 and 2). A start code can therefore be split across Feed
// calls.
MpegScanResult ScanInBlocks(const std::string& bytes, size_t block, std::vector<MpegPictureEntry>* pictures = nullptr)
{
    CMpegStreamScanner scanner;
    if (pictures)
        scanner.SetPictureSink([pictures](const MpegPictureEntry& e) { pictures->push_back(e); });
    for (size_t at = 0; at < bytes.size(); at += block)
        scanner.Feed(reinterpret_cast<const uint8_t*>(bytes.data()) + at, std::min(block, bytes.size() - at));
    scanner.Finish();
    return scanner.Result();
}

// A minimal elementary stream: sequence header (352x288, rate code), then
// picture headers with optional picture coding extensions.
std::string SequenceHeader(int rateCode)
{
    // The rate code is ORed into the low bits of the eighth byte, so SequenceHeader(3) puts 0x13
    // there.
    return std::string("\x00\x00\x01\xB3\x16\x01\x20", 7) + char(0x10 | rateCode) + std::string(4, '\xFF');
}
std::string Picture(int type, int temporalRef)
{
    // The temporal reference is split across two bytes: its high bits fill the byte after the
    // start code, and its low two bits sit at the top of the next byte, above the coding type
    // shifted left by 3. Picture(2, 5) gives 0x01 and 0x50.
    std::string s("\x00\x00\x01\x00", 4);
    s += char(temporalRef >> 2);
    s += char((temporalRef & 3) << 6 | type << 3);
    s += std::string("\xFF\xF8\x00\x00\x01\x01\x11\x22", 8); // a slice follows
    return s;
}
std::string SequenceExtension(bool progressive)
{
    std::string s("\x00\x00\x01\xB5", 4);
    s += char(0x14);
    // This byte is the only one that differs between a progressive and an interlaced sequence
    // extension.
    s += char(progressive ? 0x8A : 0x82);
    s += std::string("\x00\x01\x00\x00", 4);
    return s;
}
std::string PictureCodingExtension(int structure, bool tff, bool rff)
{
    std::string s("\x00\x00\x01\xB5", 4);
    s += char(0x8F);
    s += char(0xFF);
    // The structure argument goes into the low bits of this byte. The field-picture stream
    // alternates 1 and 2, and the other streams pass 3.
    s += char(0xF0 | structure);
    // Top-field-first and repeat-first-field use separate bits of one byte, so all four
    // combinations can be built.
    s += char((tff ? 0x80 : 0) | (rff ? 0x02 : 0));
    s += char(0x80);
    return s;
}
} // namespace

TEST(MpegStreamScanner, GeneratedProgramStreamsAreMeasuredToTheFrame)
{
    struct Case
    {
        const clips::Clip* clip;
        int64_t frames;
        int32_t rateX1000;
        int64_t lengthMs;
    };
    // NTSC 60 frames at 29.97 fps give 60 × 1000 / 29.97 = 2002 ms; 75 frames at 25 fps give 3000
    // ms.
    const Case cases[] = {
        {&clips::kCifMpg, 75, 25000, 3000},
        {&clips::kCifAvMpg, 75, 25000, 3000},
        {&clips::kNtscMpg, 60, 29970, 2002},
    };
    for (const Case& c : cases)
    {
        const std::string bytes = testsupport::ReadFile(clips::Get(*c.clip));
        // Odd block sizes split start codes and packets at every place.
        for (size_t block : {size_t(1) << 20, size_t(4093), size_t(7)})
        {
            const MpegScanResult r = ScanInBlocks(bytes, block);
            EXPECT_TRUE(r.bProgramStream) << c.clip->name;
            EXPECT_EQ(r.nPictures, c.frames) << c.clip->name << " block " << block;
            EXPECT_EQ(r.nFrames, c.frames) << c.clip->name << " block " << block;
            EXPECT_EQ(r.nFrameRateX1000, c.rateX1000) << c.clip->name;
            EXPECT_EQ(r.LengthInMs(), c.lengthMs) << c.clip->name;
        }
    }
}

TEST(MpegStreamScanner, ReportsEachPictureWithItsPlaceInTheFile)
{
    const std::string bytes = testsupport::ReadFile(clips::Get(clips::kCifMpg));
    std::vector<MpegPictureEntry> pictures;
    const MpegScanResult r = ScanInBlocks(bytes, 1000, &pictures);
    ASSERT_EQ(int64_t(pictures.size()), r.nPictures);
    EXPECT_EQ(r.nWidth, 352);
    EXPECT_EQ(r.nHeight, 288);
    EXPECT_EQ(pictures.front().nCodingType, 1);
    EXPECT_TRUE(pictures.front().bAfterSequenceHeader);
    // Starts at -1 so that a first offset of 0 still passes the strictly increasing check.
    int64_t previous = -1;
    for (const MpegPictureEntry& e : pictures)
    {
        // The start code really stands at the reported offset, inside the
        // pack reported for it.
        ASSERT_LE(e.nStartCodeOffset + 4, int64_t(bytes.size()));
        EXPECT_EQ(bytes.compare(size_t(e.nStartCodeOffset), 4, std::string("\x00\x00\x01\x00", 4)), 0);
        EXPECT_EQ(bytes.compare(size_t(e.nPackOffset), 4, std::string("\x00\x00\x01\xBA", 4)), 0);
        EXPECT_LE(e.nPackOffset, e.nStartCodeOffset);
        EXPECT_GT(e.nStartCodeOffset, previous);
        previous = e.nStartCodeOffset;
    }
    // Display frames count from 0, so the last of the 75 pictures is frame 74.
    EXPECT_EQ(pictures.back().nDisplayFrame, 74);
}

TEST(MpegStreamScanner, DisplayDurationOfElementaryStreams)
{
    struct Case
    {
        const char* what;
        std::string stream;
        int64_t pictures;
        int64_t frames;
        int32_t rate;
    };
    // By the expected rates below, rate code 3 gives 25 fps, 4 gives 29.97 fps and 1 gives 23.976
    // fps.
    const std::string seq25 = SequenceHeader(3);
    const std::string seq2997 = SequenceHeader(4);
    std::string fields = seq25 + SequenceExtension(false);
    // Four field pictures with alternating structure 1 and 2 pair up into two frames.
    for (int i = 0; i < 4; ++i)
        fields += Picture(1, i) + PictureCodingExtension(i % 2 ? 2 : 1, false, false);
    // Pictures 0 and 2 set both top-field-first and repeat-first-field. Each adds half a frame, so
    // 4 pictures give 4 + 2 × 0.5 = 5 frames.
    std::string pulldown = seq2997 + SequenceExtension(false);
    for (int i = 0; i < 4; ++i) // 3:2 pull-down: 2 of 4 frames repeat a field
        pulldown += Picture(1, i) + PictureCodingExtension(3, i % 2 == 0, i % 2 == 0);
    std::string progressiveRepeat = SequenceHeader(1) + SequenceExtension(true);
    // In a progressive sequence, repeat-first-field makes the first picture (top-field-first set)
    // count three frames and the second count two, so 2 pictures give 5 frames.
    progressiveRepeat += Picture(1, 0) + PictureCodingExtension(3, true, true);
    progressiveRepeat += Picture(2, 1) + PictureCodingExtension(3, false, true);
    std::string mpeg1 = SequenceHeader(3);
    // MPEG-1 has no extensions, so each of the five pictures is one frame.
    for (int i = 0; i < 5; ++i)
        mpeg1 += Picture(i ? 3 : 1, i);
    const Case cases[] = {
        {"MPEG-1 frames", mpeg1, 5, 5, 25000},
        {"field pictures pair up", fields, 4, 2, 25000},
        {"repeated fields add up", pulldown, 4, 5, 29970},
        {"progressive repeat doubles or triples", progressiveRepeat, 2, 5, 23976},
        {"no sequence header", Picture(1, 0) + Picture(2, 1), 2, 2, 0},
        {"empty", "", 0, 0, 0},
    };
    for (const Case& c : cases)
        for (size_t block : {size_t(1), size_t(5), size_t(4096)})
        {
            const MpegScanResult r = ScanInBlocks(c.stream, block);
            EXPECT_FALSE(r.bProgramStream) << c.what;
            EXPECT_EQ(r.nPictures, c.pictures) << c.what << " block " << block;
            EXPECT_EQ(r.nFrames, c.frames) << c.what << " block " << block;
            EXPECT_EQ(r.nFrameRateX1000, c.rate) << c.what;
            // IsValid needs both a rate and at least one frame. The case without a sequence header
            // has 2 frames but rate 0, so it is invalid.
            EXPECT_EQ(r.IsValid(), c.rate != 0 && c.frames != 0) << c.what;
        }
}

TEST(MpegStreamScanner, HandWrittenProgramStream)
{
    // MPEG-2 pack header, system header, audio packet, video packets of
    // stated and of unstated length, padding, end code.
    const std::string pack("\x00\x00\x01\xBA\x44\x00\x04\x00\x04\x01\x01\x89\xC3\xF9\xFF", 15);
    const std::string system("\x00\x00\x01\xBB\x00\x03\x80\x00\x01", 9);
    // Each packet is a start code, a stream id, then a 16-bit length. The length is 0 when
    // unstated, and otherwise counts the 8-byte header plus the payload.
    auto packet = [](char id, const std::string& payload, bool stated) {
        const std::string header("\x80\x80\x05\x21\x00\x01\x00\x01", 8);
        const size_t len = stated ? header.size() + payload.size() : 0;
        return std::string("\x00\x00\x01", 3) + id + char(len >> 8) + char(len & 0xFF) + header + payload;
    };
    std::string es1 = SequenceHeader(3);
    for (int i = 0; i < 5; ++i)
        es1 += Picture(i ? 2 : 1, i);
    // The second video packet continues with pictures 5 to 7, so the nine pictures span two packs.
    std::string es2;
    for (int i = 5; i < 8; ++i)
        es2 += Picture(3, i);
    const std::string audio(40, '\x01');
    // The audio payload starts with bytes shaped like a picture start code. The expected count of
    // 5 + 3 + 1 = 9 pictures shows that they are not counted.
    const std::string stream = pack + system + packet('\xC0', std::string("\x00\x00\x01\x00\x00\x00", 6) + audio, true) +
                               packet('\xE0', es1, false) + pack + packet('\xE0', es2, true) +
                               std::string("\x00\x00\x01\xBE\x00\x04\xFF\xFF\xFF\xFF", 10) +
                               packet('\xE0', Picture(2, 8), false) + std::string("\x00\x00\x01\xB9", 4);
    for (size_t block : {size_t(1), size_t(2), size_t(5), size_t(4096)})
    {
        std::vector<MpegPictureEntry> pictures;
        const MpegScanResult r = ScanInBlocks(stream, block, &pictures);
        EXPECT_TRUE(r.bProgramStream) << block;
        EXPECT_EQ(r.nPictures, 9) << block;
        EXPECT_EQ(r.nFrames, 9) << block;
        // Nine frames at 25 fps are 9 × 40 = 360 ms.
        EXPECT_EQ(r.LengthInMs(), 360) << block;
        ASSERT_EQ(pictures.size(), 9u) << block;
        for (const MpegPictureEntry& e : pictures)
            EXPECT_EQ(stream.compare(size_t(e.nStartCodeOffset), 4, std::string("\x00\x00\x01\x00", 4)), 0) << block;
        // Pictures 0 to 4 belong to the pack at offset 0. Picture 5 belongs to the second pack,
        // which is found by searching for the pack bytes from offset 1.
        EXPECT_EQ(pictures[4].nPackOffset, 0) << block;
        EXPECT_EQ(pictures[5].nPackOffset, int64_t(stream.find(pack, 1))) << block;
    }
}

TEST(MpegStreamScanner, DamagedStreamsEndCleanly)
{
    const std::string clean = testsupport::ReadFile(clips::Get(clips::kCifAvMpg));
    uint32_t seed = 12345;
    // A fixed-seed linear congruential generator makes the noise the same on every run.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    std::string noise(300000, '\0');
    for (char& c : noise) // mostly zeros and start-code bytes, to hit every branch
        c = "\x00\x00\x01\xBA\xE0\xB3\x44\xFF"[next() >> 29];
    std::string damaged = clean;
    // Every 997th byte of the clean clip is overwritten with the generator's top byte.
    for (size_t i = 0; i < damaged.size(); i += 997)
        damaged[i] = static_cast<char>(next() >> 24);
    for (const std::string* bytes : {&noise, &damaged})
        for (size_t block : {size_t(3), size_t(65536)})
        {
            const MpegScanResult r = ScanInBlocks(*bytes, block);
            // Every picture needs a four-byte start code, so a count above size / 4 would mean
            // pictures the bytes cannot hold.
            EXPECT_LE(r.nPictures, int64_t(bytes->size() / 4));
        }
    // Cut short anywhere, the clip yields at most its own pictures.
    for (size_t cut = 0; cut < clean.size(); cut += clean.size() / 37)
        EXPECT_LE(ScanInBlocks(clean.substr(0, cut), 4096).nPictures, 75) << cut;
}
