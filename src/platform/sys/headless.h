// Chooses Qt's offscreen platform when there is no display, so the server
// runs the same code path on a headless host.
#pragma once

namespace sys
{
// Sets QT_QPA_PLATFORM=offscreen when neither DISPLAY nor WAYLAND_DISPLAY is
// set and no platform was chosen. Call before the Qt application is built.
// Returns true when the offscreen platform is (or already was) chosen.
bool UseOffscreenWhenHeadless();
// True when the program runs without a screen a person looks at.
bool IsHeadless();
} // namespace sys
