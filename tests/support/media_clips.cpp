#include "support/media_clips.h"

#include <cstdlib>
#include <string>

namespace testsupport
{
bool GstLaunch(const std::string& args)
{
    const std::string cmd = "gst-launch-1.0 -q -e " + args + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

bool MakeMjpegAvi(const std::string& path, int frames, int width, int height, const std::string& pattern,
                  bool withAudio)
{
    std::string args = "videotestsrc pattern=" + pattern + " num-buffers=" + std::to_string(frames) +
                       " ! video/x-raw,width=" + std::to_string(width) + ",height=" + std::to_string(height) +
                       ",framerate=25/1 ! jpegenc ! avimux name=m ! filesink location='" + path + "'";
    if (withAudio)
    {
        // 1920 samples a frame at 48 kHz with the default 1024-sample buffers.
        const int buffers = frames * 1920 / 1024;
        args += " audiotestsrc num-buffers=" + std::to_string(buffers) +
                " ! audio/x-raw,rate=48000,channels=2,format=S16LE ! m.";
    }
    return GstLaunch(args);
}

bool MakeMpegProgramStream(const std::string& path, int frames)
{
    const int buffers = frames * 1920 / 1024;
    return GstLaunch("videotestsrc num-buffers=" + std::to_string(frames) +
                     " ! video/x-raw,format=I420,width=720,height=576,framerate=25/1 ! mpeg2enc format=3 ! "
                     "mpegvideoparse ! mpegpsmux name=m ! filesink location='" + path + "' audiotestsrc num-buffers=" +
                     std::to_string(buffers) + " ! audio/x-raw,rate=48000,channels=2 ! avenc_mp2 ! mpegaudioparse ! m.");
}

bool MakeStationMpeg(const std::string& path, int frames, int gop)
{
    const std::string cmd = "ffmpeg -v error -y -f lavfi -i testsrc2=size=352x288:rate=25 -f lavfi -i "
                            "sine=frequency=1000:sample_rate=48000 -frames:v " + std::to_string(frames) +
                            " -shortest -c:v mpeg2video -b:v 2M -g " + std::to_string(gop) +
                            " -bf 2 -c:a mp2 -ac 2 -f vob '" + path + "' >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

bool MakeWav(const std::string& path, int seconds)
{
    return GstLaunch("audiotestsrc num-buffers=" + std::to_string(seconds * 47) +
                     " samplesperbuffer=1024 ! audio/x-raw,rate=48000,channels=2,format=S16LE ! wavenc ! filesink "
                     "location='" + path + "'");
}
} // namespace testsupport
