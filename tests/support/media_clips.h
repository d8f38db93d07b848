// Test clips made at test time with gst-launch-1.0 and ffmpeg (none is committed).
#pragma once

#include <cstdint>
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
// 352x288 MPEG-2 program stream without audio, `frames` frames at 25 fps,
// made by mpeg2enc and mpegpsmux (GStreamer's demuxer guesses its start late).
bool MakeSmallMpegProgramStream(const std::string& path, int frames = 75);

// Runs "ffmpeg -v error -y <args>"; true when it exited with 0.
bool Ffmpeg(const std::string& args);
// A broadcast-style MPEG-2 program stream as a station's encoder writes it:
// B-frames, 12-frame GOPs, a start time of about 0.5 s, MP2 stereo audio,
// 25 fps, `seconds` long (fractions too: 0.5 s is 12 or 13 pictures); 720x576 progressive, or 1920x1080 interlaced (top field first).
bool MakeBroadcastMpeg(const std::string& path, double seconds, bool hd = false);
// The decoded picture count of a clip's video as ffprobe counts it; -1 on failure.
int64_t FfprobePictureCount(const std::string& path);

// Stereo PCM WAV of `seconds` (whole) seconds.
bool MakeWav(const std::string& path, int seconds = 2);
} // namespace testsupport
