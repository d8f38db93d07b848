/*
 * A painting surface backed by an RGB32 QImage behind a pimpl. Every access takes the Impl's
 * mutex, so the streaming thread's DrawFrame and the GUI thread's SurfaceImage copy never overlap.
 * Fills and draws paint with QPainter straight into the image, and SurfaceImage hands back a deep
 * copy. framesDrawn counts only the DrawFrame calls that painted.
 */
#include "platform/media/paint_surface.h"

#include "platform/media/paint_surface_qt.h"

#include <QPainter>
#include <QRegion>

#include <mutex>

namespace media
{
struct PaintSurface::Impl
{
    // Mutable so that the const readers can lock it.
    mutable std::mutex mutex;
    QImage image;
    int64_t framesDrawn = 0;
};

namespace
{
// Rect holds edges and QRect holds an origin and a size: left 10, right 30 gives width 20.
QRect ToQRect(const Rect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }
} // namespace

PaintSurface::PaintSurface(int32_t width, int32_t height) : m_pImpl(std::make_unique<Impl>())
{
    Resize(width, height);
}

PaintSurface::~PaintSurface() = default;

void PaintSurface::Resize(int32_t width, int32_t height)
{
    std::lock_guard<std::mutex> lock(m_pImpl->mutex);
    // Clamped to at least 1x1 so the image always has a size. An unchanged size returns early and
    // keeps the current picture.
    if (width < 1)
        width = 1;
    if (height < 1)
        height = 1;
    if (m_pImpl->image.width() == width && m_pImpl->image.height() == height)
        return;
    // A new size discards the old picture and starts black.
    m_pImpl->image = QImage(width, height, QImage::Format_RGB32);
    m_pImpl->image.fill(Qt::black);
}

int32_t PaintSurface::Width() const
{
    std::lock_guard<std::mutex> lock(m_pImpl->mutex);
    return m_pImpl->image.width();
}

int32_t PaintSurface::Height() const
{
    std::lock_guard<std::mutex> lock(m_pImpl->mutex);
    return m_pImpl->image.height();
}

void PaintSurface::FillExcept(const Rect& area, const Rect& exclude, uint32_t rgb)
{
    std::lock_guard<std::mutex> lock(m_pImpl->mutex);
    QRegion region(ToQRect(area));
    // An empty exclude leaves the whole area; an empty area fills nothing.
    region -= QRegion(ToQRect(exclude));
    QPainter painter(&m_pImpl->image);
    // QRegion breaks the difference into rectangles, and each one is filled in turn.
    for (const QRect& r : region)
        painter.fillRect(r, QColor::fromRgb(rgb));
}

void PaintSurface::DrawFrame(const VideoFrame& frame, const Rect& source, const Rect& dest)
{
    // Frames with no size, or with fewer bytes than stride x height, are dropped without being
    // counted.
    if (frame.width <= 0 || frame.height <= 0 ||
        frame.bytes.size() < static_cast<size_t>(frame.stride) * static_cast<size_t>(frame.height))
        return;
    // QImage wraps the frame's bytes without copying them; the view is local, so it does not
    // outlive the frame.
    QImage view(frame.bytes.data(), frame.width, frame.height, frame.stride, QImage::Format_RGB32);
    QRect src = source.Width() > 0 && source.Height() > 0 ? ToQRect(source) : view.rect();
    // The lock covers only the work on the surface's image; the frame side above needs none.
    std::lock_guard<std::mutex> lock(m_pImpl->mutex);
    // An empty dest means the whole surface, so the frame is stretched to fill it.
    QRect dst = dest.Width() > 0 && dest.Height() > 0 ? ToQRect(dest) : m_pImpl->image.rect();
    QPainter painter(&m_pImpl->image);
    painter.drawImage(dst, view, src);
    ++m_pImpl->framesDrawn;
}

uint32_t PaintSurface::PixelAt(int32_t x, int32_t y) const
{
    std::lock_guard<std::mutex> lock(m_pImpl->mutex);
    if (!m_pImpl->image.valid(x, y))
        return 0;
    // The alpha byte is masked off so checks compare 0xRRGGBB; an out-of-range point gives 0, the
    // same value as black.
    return m_pImpl->image.pixel(x, y) & 0xFFFFFFu;
}

int64_t PaintSurface::FramesDrawn() const
{
    std::lock_guard<std::mutex> lock(m_pImpl->mutex);
    return m_pImpl->framesDrawn;
}

QImage SurfaceImage(const PaintSurface& surface)
{
    std::lock_guard<std::mutex> lock(surface.Internal().mutex);
    // copy() makes a deep copy while the lock is held, so later draws do not change the picture
    // the caller got.
    return surface.Internal().image.copy();
}
} // namespace media
