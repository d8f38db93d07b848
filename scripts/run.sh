#!/usr/bin/env bash
# Installs what is missing, builds, and runs the server in its working folder
# (default ~/cardovelline, or the folder given as the first argument).
# Without a display the server runs on Qt's offscreen platform.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
work=${1:-$HOME/cardovelline}
mkdir -p "$work"
cd "$work"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
fi
shift || true
exec "$build/bin/cardovelline" "$@"
