#!/usr/bin/env bash
# Builds with ThreadSanitizer into build-tsan/ (or $BUILD_DIR) and runs the tests
# there. Only reports whose racing accesses both lie inside an outside library
# are suppressed (tests/tsan.supp); any other report makes its test fail.
# Extra arguments go to ctest (for example: -L unit, -R CopyWorker).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-tsan}
"$root/scripts/setup.sh"
BUILD_DIR="$build" "$root/scripts/build.sh" -DSANITIZE=thread
export QT_QPA_PLATFORM=offscreen
# Tests leave out their checks of real-time pace and tight time bounds, which
# under the sanitizer's slowdown would measure the sanitizer (they say so).
export CARDOVELLINE_TSAN_RUN=1
# GLib's slice allocator recycles memory among threads without malloc and free,
# so the sanitizer would keep the last owner's accesses on reused memory:
# plain malloc lets it start each block afresh.
export G_SLICE=always-malloc
export TSAN_OPTIONS="suppressions=$root/tests/tsan.supp second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
cd "$build"
# The sanitizer slows everything several times: longer per-test bound.
ctest --output-on-failure -j "${JOBS:-$(nproc)}" --timeout 900 "$@"
