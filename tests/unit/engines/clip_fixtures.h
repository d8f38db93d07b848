// Test clips generated with gst-launch-1.0 on first use and kept for the rest
// of this test program's run in one temporary folder.
#pragma once

#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/fs/file_ops.h"
#include "platform/sys/str_format.h"
#include "support/temp_dir.h"

namespace clips
{
struct Clip
{
    const char* name;     // file name in the cache folder
    const char* pipeline; // gst-launch-1.0 arguments, "%s" standing for the output file
};

// 3 s 352x288 MPEG-2 program stream, video only (75 frames at 25).
inline const Clip kCifMpg = {
    "cif.mpg",
    "videotestsrc num-buffers=75 ! video/x-raw,format=I420,width=352,height=288,framerate=25/1 ! "
    "mpeg2enc format=3 ! mpegvideoparse ! mpegpsmux ! filesink location=%s"};
// The same with MP2 audio interleaved.
inline const Clip kCifAvMpg = {
    "cif_av.mpg",
    "videotestsrc num-buffers=75 ! video/x-raw,format=I420,width=352,height=288,framerate=25/1 ! "
    "mpeg2enc format=3 ! mpegvideoparse ! mpegpsmux name=m ! filesink location=%s "
    "audiotestsrc num-buffers=141 ! audio/x-raw,rate=48000,channels=2 ! avenc_mp2 ! mpegaudioparse ! m."};
// 2 s MPEG-2 at 30000/1001 (60 frames).
inline const Clip kNtscMpg = {
    "ntsc.mpg",
    "videotestsrc num-buffers=60 ! video/x-raw,format=I420,width=352,height=240,framerate=30000/1001 ! "
    "mpeg2enc format=3 ! mpegvideoparse ! mpegpsmux ! filesink location=%s"};
// 2 s 320x240 MJPEG AVI (50 frames at 25).
inline const Clip kAvi = {
    "a.avi",
    "videotestsrc num-buffers=50 ! video/x-raw,width=320,height=240,framerate=25/1 ! jpegenc ! avimux ! "
    "filesink location=%s"};
// 2 s 320x240 AV1 in MP4 (mp4mux takes no timestamps from avenc_mpeg4 and
// x264enc is not installed; AV1 muxes with exact times).
inline const Clip kMp4 = {
    "a.mp4",
    "videotestsrc num-buffers=50 ! video/x-raw,width=320,height=240,framerate=25/1 ! "
    "av1enc usage-profile=realtime cpu-used=10 ! av1parse ! mp4mux ! filesink location=%s"};

// Path of the clip, generating it on first use.
inline std::string Get(const Clip& clip)
{
    static testsupport::TempDir dir;
    static std::map<std::string, std::string> made;
    auto it = made.find(clip.name);
    if (it != made.end())
        return it->second;
    const std::string path = dir / clip.name;
    char pipeline[2048];
    std::snprintf(pipeline, sizeof pipeline, clip.pipeline, path.c_str());
    const std::string cmd = std::string("gst-launch-1.0 -q -e ") + pipeline + " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0)
        throw std::runtime_error("cannot generate " + std::string(clip.name));
    made[clip.name] = path;
    return path;
}

// Writes the ".mtx" sidecar an ingest leaves beside a clip: a length and the
// clip's present size and modification time, so the length holds until the
// clip changes.
inline void WriteIngestSidecar(const std::string& clip, const std::string& sidecar, int32_t lengthMs)
{
    fsys::FileStatus st;
    if (!fsys::GetFileStatus(clip, &st))
        throw std::runtime_error("no status of " + clip);
    const std::time_t mtime = static_cast<std::time_t>(st.nMtime);
    std::tm tm{};
    localtime_r(&mtime, &tm);
    testsupport::WriteFile(sidecar, StrFormat("LengthInMS=%d\r\nFileDateAtIngest=%02d/%02d/%04d %02d:%02d:%02d\r\n"
                                              "FileSizeAtIngest=%" PRId64 "\r\n",
                                              lengthMs, tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900, tm.tm_hour,
                                              tm.tm_min, tm.tm_sec, st.nSize));
}
} // namespace clips
