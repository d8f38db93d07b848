#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (unit and end-to-end).
# Extra arguments go to ctest (for example: -L unit, -R Ftp).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure -j "${JOBS:-$(nproc)}" --timeout 300 "$@"
