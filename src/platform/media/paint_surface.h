// The painting surface of a video window: a 32-bit image the window's owner
// shows on screen. Frames are drawn into it from the streaming thread and the
// window paints it on the GUI thread; a short lock of its own keeps them apart,
// so neither thread ever waits for the other's work.
#pragma once

#include "platform/media/media_types.h"
#include "platform/media/ref_counted.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace media
{
// One decoded frame, bytes blue, green, red, x; rows `stride` bytes apart.
struct VideoFrame
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    int64_t time = 0; // 100-nanosecond units from the start of the clip
    std::vector<uint8_t> bytes;
};

class PaintSurface : public RefCounted
{
public:
    PaintSurface(int32_t width, int32_t height);
    ~PaintSurface() override;

    void Resize(int32_t width, int32_t height);
    int32_t Width() const;
    int32_t Height() const;

    // Fills `area` minus `exclude` (either may be empty) with one colour (0xRRGGBB).
    void FillExcept(const Rect& area, const Rect& exclude, uint32_t rgb);
    // Draws the `source` part of a frame scaled into `dest`.
    void DrawFrame(const VideoFrame& frame, const Rect& source, const Rect& dest);
    // Colour (0xRRGGBB) of one pixel, for checks.
    uint32_t PixelAt(int32_t x, int32_t y) const;
    // How many frames have been drawn so far.
    int64_t FramesDrawn() const;

    // The Qt image behind the surface (declared in paint_surface_qt.h).
    struct Impl;
    Impl& Internal() const { return *m_pImpl; }

private:
    std::unique_ptr<Impl> m_pImpl;
};
} // namespace media
