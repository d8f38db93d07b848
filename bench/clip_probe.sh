#!/usr/bin/env bash
# Generates a 10-minute MPEG program stream and a 10-minute MP4 with
# gst-launch-1.0 (several minutes of encoding), then runs bench_clip_probe.
# Usage: bench/clip_probe.sh [clip folder to keep the clips in] [rounds]
# The build folder is $BUILD_DIR or build/ beside this folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${BUILD_DIR:-$root/build}/bin/bench_clip_probe
[ -x "$bin" ] || { echo "build first: $bin is missing" >&2; exit 1; }
if [ $# -ge 1 ] && [ -n "$1" ]; then
  dir=$1; mkdir -p "$dir"
else
  dir=$(mktemp -d); trap 'rm -rf "$dir"' EXIT
fi
frames=15000   # 10 minutes at 25 fps
if [ ! -s "$dir/long.mpg" ]; then
  echo "generating $dir/long.mpg ..."
  gst-launch-1.0 -q -e videotestsrc pattern=ball num-buffers=$frames \
    ! video/x-raw,format=I420,width=352,height=288,framerate=25/1 \
    ! mpeg2enc format=3 ! mpegvideoparse ! mpegpsmux name=m ! filesink location="$dir/long.mpg.part" \
    audiotestsrc num-buffers=28125 ! audio/x-raw,rate=48000,channels=2 ! avenc_mp2 ! mpegaudioparse ! m.
  mv "$dir/long.mpg.part" "$dir/long.mpg"
fi
if [ ! -s "$dir/long.mp4" ]; then
  echo "generating $dir/long.mp4 ..."
  # mp4mux takes no timestamps from avenc_mpeg4 and x264enc is not installed: AV1.
  gst-launch-1.0 -q -e videotestsrc pattern=ball num-buffers=$frames \
    ! video/x-raw,width=640,height=360,framerate=25/1 \
    ! av1enc usage-profile=realtime cpu-used=10 target-bitrate=2000 ! av1parse ! mp4mux ! filesink location="$dir/long.mp4.part"
  mv "$dir/long.mp4.part" "$dir/long.mp4"
fi
ls -l "$dir/long.mpg" "$dir/long.mp4"
"$bin" "$dir/long.mpg" "$dir/long.mp4" "${2:-3}"
