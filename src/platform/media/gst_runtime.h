// Initialises GStreamer once per process, on first use of the media layer.
#pragma once

namespace media
{
void EnsureGstInitialized();
// GStreamer makes some descriptors (the socket pairs of buses and device
// providers) without close-on-exec; this marks every open descriptor above
// the standard three close-on-exec, so programs the server starts inherit
// none of them. Called after each object that makes such descriptors.
void MarkDescriptorsCloseOnExec();
} // namespace media
