// Initialises GStreamer once per process, on first use of the media layer.
#pragma once

namespace media
{
void EnsureGstInitialized();
} // namespace media
