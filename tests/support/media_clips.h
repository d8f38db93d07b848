// Test clips made with gst-launch-1.0 at test time (none is committed).
#pragma once

#include <string>

namespace testsupport
{
// Runs "gst-launch-1.0 -q -e <args>"; true when it exited with 0.
bool GstLaunch(const std::string& args);

// MJPEG AVI of `frames` frames at 25 fps (exact length frames / 25 s).
// `pattern` is a videotestsrc pattern ("smpte", "red", "ball", ...).
bool MakeMjpegAvi(const std::string& path, int frames = 50, int width = 320, int height = 240,
                  const std::string& pattern = "smpte", bool withAudio = false);
// 720x576 MPEG-2 program stream with MP2 audio, `frames` frames at 25 fps.
bool MakeMpegProgramStream(const std::string& path, int frames = 75);
// MPEG-2 program stream as a station's encoder writes it (ffmpeg: B-frames,
// MP2 audio), 352x288, `frames` frames at 25 fps in groups of `gop` pictures.
bool MakeStationMpeg(const std::string& path, int frames, int gop = 12);
// Stereo PCM WAV of `seconds` (whole) seconds.
bool MakeWav(const std::string& path, int seconds = 2);
} // namespace testsupport
