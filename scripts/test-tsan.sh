#!/usr/bin/env bash
# Builds with ThreadSanitizer into build-tsan/ (or $BUILD_DIR) and runs the tests
# there. Reports that lie wholly in outside libraries are suppressed by
# tests/tsan.supp, so what is left is the project's own; a report makes its test
# fail. Extra arguments go to ctest (for example: -L unit, -R CopyWorker).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-tsan}
"$root/scripts/setup.sh"
BUILD_DIR="$build" "$root/scripts/build.sh" -DSANITIZE=thread
export QT_QPA_PLATFORM=offscreen
export TSAN_OPTIONS="suppressions=$root/tests/tsan.supp second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
cd "$build"
# The sanitizer slows everything several times: longer per-test bound.
ctest --output-on-failure -j "${JOBS:-$(nproc)}" --timeout 900 "$@"
