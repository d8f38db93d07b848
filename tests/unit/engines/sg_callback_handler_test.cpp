// The sample grabber callback: frames untouched without an overlay, the
// overlay loader's checks, and the alpha blend.
#include "engines/media_graph/sg_callback_handler.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace media;

namespace
{
MediaType VideoType(int width, int height)
{
    // The frame buffer for this type holds width * height * 4 bytes; 4 x 2 gives 32.
    MediaType mt;
    mt.majortype = MajorType::Video;
    mt.formattype = FormatType::VideoInfo;
    mt.video.bmiHeader.biWidth = width;
    mt.video.bmiHeader.biHeight = height;
    mt.video.bmiHeader.biBitCount = 32;
    return mt;
}

// A bitmap file: 14-byte file header, 40-byte info header, pixels (BGRA).
std::string Bitmap(int width, int height, int bits, uint32_t compression, const std::vector<uint8_t>& pixels,
                   const char* magic = "BM")
{
    // The buffer is 54 zero bytes: a 14-byte file header and a 40-byte info header. Only the
    // magic, the info size, the width, the height, the planes, the bit count and the compression
    // are filled in.
    std::string s(54, '\0');
    std::memcpy(&s[0], magic, 2);
    // memcpy writes v in host byte order.
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&s[at], &v, 4); };
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    uint16_t planes = 1, bc = static_cast<uint16_t>(bits);
    std::memcpy(&s[26], &planes, 2);
    std::memcpy(&s[28], &bc, 2);
    put32(30, compression);
    // The pixels follow the headers directly and are not checked against width * height * 4. This
    // lets "short.bmp" carry fewer bytes than its header claims.
    s.append(pixels.begin(), pixels.end());
    return s;
}

class SGCallback : public ::testing::Test
{
protected:
    testsupport::TempDir dir;
    // Each test gets a fresh handler and a fresh temporary folder, so no overlay carries over
    // between tests.
    CSGCallbackHandler cb;
};

TEST_F(SGCallback, InterfacesAndCounting)
{
    void* none = nullptr;
    // Asking for ISampleGrabberCB hands back the handler itself.
    EXPECT_EQ(cb.QueryInterface(InterfaceId::ISampleGrabberCB, &none), S_OK);
    EXPECT_EQ(none, static_cast<void*>(&cb));
    void* keep = reinterpret_cast<void*>(0x1234);
    // An interface the handler lacks leaves the out-pointer holding whatever it held before.
    EXPECT_EQ(cb.QueryInterface(InterfaceId::Other, &keep), E_NOINTERFACE);
    EXPECT_EQ(keep, reinterpret_cast<void*>(0x1234)); // left as it was
    EXPECT_EQ(cb.QueryInterface(InterfaceId::IUnknown, nullptr), E_POINTER);
    // The count starts at 1 for the handler owned by the fixture, so AddRef gives 2 and Release
    // gives 1 again.
    EXPECT_EQ(cb.AddRef(), 2u);
    EXPECT_EQ(cb.Release(), 1u);
    EXPECT_EQ(cb.SetMediaType(nullptr), E_POINTER);
}

TEST_F(SGCallback, FramesPassUnchangedWithoutAnOverlay)
{
    MediaType mt = VideoType(4, 2);
    ASSERT_EQ(cb.SetMediaType(&mt), S_OK);
    std::vector<uint8_t> frame(32, 7);
    MediaSample sample(frame.data(), 32);
    // With no overlay loaded, both callbacks answer E_POINTER and do not write to the frame.
    EXPECT_EQ(cb.SampleCB(0.0, &sample), E_POINTER);
    EXPECT_EQ(cb.BufferCB(0.0, frame.data(), 32), E_POINTER);
    EXPECT_EQ(frame, std::vector<uint8_t>(32, 7));
}

TEST_F(SGCallback, LoaderRefusesWhatIsNotA32BitUncompressedBitmap)
{
    // The 2 x 2 pixels at 32 bits take 16 bytes.
    const std::vector<uint8_t> px(2 * 2 * 4, 0xFF);
    struct Case
    {
        const char* name;
        std::string content;
    } cases[] = {
        {"24bit.bmp", Bitmap(2, 2, 24, 0, px)},
        {"rle.bmp", Bitmap(2, 2, 32, 1, px)},
        {"magic.bmp", Bitmap(2, 2, 32, 0, px, "XX")},
        {"short.bmp", Bitmap(2, 2, 32, 0, std::vector<uint8_t>(10, 0xFF))},
        {"huge.bmp", Bitmap(100000, 100000, 32, 0, px)},
        {"header.bmp", "BM1234"},
    };
    // The refused cases are 24 bits, compression 1, the wrong magic, 10 pixel bytes where 16 are
    // due, 100000 x 100000 x 4 bytes, and a file only 6 bytes long.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        testsupport::WriteFile(dir / c.name, c.content);
        // Any failing result is accepted here; only the empty path below is pinned to E_POINTER.
        EXPECT_TRUE(FAILED(cb.LoadOverlayBitmap(dir / c.name)));
    }
    EXPECT_TRUE(FAILED(cb.LoadOverlayBitmap(dir / "missing.bmp")));
    EXPECT_EQ(cb.LoadOverlayBitmap(""), E_POINTER);
    // Still no overlay: frames pass unchanged.
    MediaType mt = VideoType(2, 2);
    cb.SetMediaType(&mt);
    std::vector<uint8_t> frame(16, 9);
    MediaSample sample(frame.data(), 16);
    EXPECT_EQ(cb.SampleCB(0.0, &sample), E_POINTER);
    EXPECT_EQ(frame, std::vector<uint8_t>(16, 9));
}

TEST_F(SGCallback, BlendsByAlphaAndStaysInsideANarrowerOverlay)
{
    // Overlay 1 x 2: row 0 opaque blue-green-red (10, 20, 30), row 1 alpha 0.
    std::vector<uint8_t> px = {10, 20, 30, 255, 200, 200, 200, 0};
    testsupport::WriteFile(dir / "o.bmp", Bitmap(1, 2, 32, 0, px));
    ASSERT_EQ(cb.LoadOverlayBitmap(dir / "o.bmp"), S_OK);
    // The overlay is 1 pixel wide and 2 rows tall, so only the first pixel of rows 0 and 1 can
    // change.
    MediaType mt = VideoType(2, 3); // the frame is wider and taller
    ASSERT_EQ(cb.SetMediaType(&mt), S_OK);
    // Every byte starts at 100, which makes any write by the blend visible.
    std::vector<uint8_t> frame(2 * 3 * 4, 100);
    MediaSample sample(frame.data(), static_cast<int32_t>(frame.size()));
    ASSERT_EQ(cb.SampleCB(0.0, &sample), S_OK);
    // The alpha byte of the pixels the overlay covers comes out as 255, even where the overlay's
    // alpha of 0 keeps the frame's colour. The first pixel in the bitmap's data lands at frame
    // offset 0.
    const std::vector<uint8_t> want = {10,  20,  30,  255, 100, 100, 100, 100,  // row 0: overlay colour, then untouched
                                       100, 100, 100, 255, 100, 100, 100, 100,  // row 1: alpha 0 keeps the colour
                                       100, 100, 100, 100, 100, 100, 100, 100}; // row 2: beyond the overlay
    EXPECT_EQ(frame, want);
    // The buffer form uses the real frame height, not a fixed one.
    std::vector<uint8_t> again(2 * 3 * 4, 100);
    // The fresh buffer starts equal to the first one and must blend to the same bytes. The frame's
    // 3 rows come from the media type set above.
    EXPECT_EQ(cb.BufferCB(0.0, again.data(), static_cast<long>(again.size())), S_OK);
    EXPECT_EQ(again, want);
}
} // namespace
