/*
 * Builds test clips by running gst-launch-1.0 or ffmpeg through the shell and counts a clip's
 * pictures with ffprobe; paths are wrapped in single quotes, so they must not contain one.
 */
#include "support/media_clips.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace testsupport
{
namespace
{
// Seconds as ffmpeg reads them ("0.500"); the test process keeps the C locale.
std::string DecimalText(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}
} // namespace

bool GstLaunch(const std::string& args)
{
    // The -e flag sends end-of-stream on shutdown so that muxers finish their files; all output is
    // discarded, which leaves only the exit status.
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
        // With 50 frames, 50*1920/1024 = 93 buffers (integer division drops the 0.75), or 95232
        // samples, so the audio ends about 16 ms before the video; the trailing m. links this
        // branch to the muxer named m.
        args += " audiotestsrc num-buffers=" + std::to_string(buffers) +
                " ! audio/x-raw,rate=48000,channels=2,format=S16LE ! m.";
    }
    return GstLaunch(args);
}

bool MakeMpegProgramStream(const std::string& path, int frames)
{
    const int buffers = frames * 1920 / 1024;
    // The video and audio branches meet at the muxer named m; 75 frames give 144000/1024 = 140
    // audio buffers.
    return GstLaunch("videotestsrc num-buffers=" + std::to_string(frames) +
                     " ! video/x-raw,format=I420,width=720,height=576,framerate=25/1 ! mpeg2enc format=3 ! "
                     "mpegvideoparse ! mpegpsmux name=m ! filesink location='" + path + "' audiotestsrc num-buffers=" +
                     std::to_string(buffers) + " ! audio/x-raw,rate=48000,channels=2 ! avenc_mp2 ! mpegaudioparse ! m.");
}

bool MakeStationMpeg(const std::string& path, int frames, int gop)
{
    // The sine source never ends, so -shortest stops the audio where -frames:v ends the video; -bf
    // 2 allows up to two B-frames in a row.
    return Ffmpeg("-f lavfi -i testsrc2=size=352x288:rate=25 -f lavfi -i sine=frequency=1000:sample_rate=48000 "
                  "-frames:v " + std::to_string(frames) + " -shortest -c:v mpeg2video -b:v 2M -g " + std::to_string(gop) +
                  " -bf 2 -c:a mp2 -ac 2 -f vob '" + path + "'");
}

bool MakeSmallMpegProgramStream(const std::string& path, int frames)
{
    return GstLaunch("videotestsrc num-buffers=" + std::to_string(frames) +
                     " ! video/x-raw,format=I420,width=352,height=288,framerate=25/1 ! mpeg2enc format=3 ! "
                     "mpegvideoparse ! mpegpsmux ! filesink location='" + path + "'");
}

bool Ffmpeg(const std::string& args)
{
    // The -nostdin flag keeps ffmpeg from reading the test's standard input, and -y overwrites an
    // existing file.
    const std::string cmd = "ffmpeg -nostdin -v error -y " + args + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

bool MakeBroadcastMpeg(const std::string& path, double seconds, bool hd)
{
    const std::string size = hd ? "1920x1080" : "720x576";
    // The HD case adds interlaced coding (ilme, ildct) with the top field first, at a higher bit
    // rate.
    const std::string video = hd ? "-b:v 15M -flags +ilme+ildct -top 1" : "-b:v 6M";
    return Ffmpeg("-f lavfi -i testsrc2=size=" + size + ":rate=25 -f lavfi -i sine=frequency=1000:sample_rate=48000 -t " +
                  DecimalText(seconds) + " -c:v mpeg2video " + video + " -g 12 -bf 2 -c:a mp2 -ac 2 -f vob '" + path +
                  "'");
}

int64_t FfprobePictureCount(const std::string& path)
{
    const std::string cmd = "ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames "
                            "-of default=nokey=1:noprint_wrappers=1 '" + path + "' 2>/dev/null";
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe)
        return -1;
    char line[64] = {};
    // ffprobe prints one number; a missing line or a non-zero exit status gives -1, and
    // non-numeric text reads as 0.
    const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
    const int rc = pclose(pipe);
    return got && rc == 0 ? std::atoll(line) : -1;
}

bool MakeWav(const std::string& path, int seconds)
{
    // 47 buffers of 1024 samples per second make 48128 samples, so 2 s gives 96256 samples, about
    // 5 ms more than two seconds at 48 kHz.
    return GstLaunch("audiotestsrc num-buffers=" + std::to_string(seconds * 47) +
                     " samplesperbuffer=1024 ! audio/x-raw,rate=48000,channels=2,format=S16LE ! wavenc ! filesink "
                     "location='" + path + "'");
}
} // namespace testsupport
