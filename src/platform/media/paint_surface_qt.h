// The Qt side of a painting surface, for the windows that show it and for tests.
#pragma once

#include "platform/media/paint_surface.h"

#include <QImage>

namespace media
{
// A copy of the surface's current image.
QImage SurfaceImage(const PaintSurface& surface);
} // namespace media
