#!/usr/bin/env bash
# Plays 500 short clips (or the number given) back to back through the real
# server on the virtual output card, over TCP, and prints the server's open
# descriptors and resident memory every 20 clips, then the longest gap
# between two ticks (a NOOP kept under way the whole time) and the clean-up
# time per clip from the technical log (median, max). It passes when
# descriptors and memory stay within 5 % of their value after the first 20
# clips and every clip got its replies. Run after a build; takes about 5
# minutes for 500 clips.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
export QT_QPA_PLATFORM=offscreen
export CARDOVELLINE_ENDURANCE_CLIPS=${1:-500}
exec "$build/bin/e2e_tests" --gtest_filter='PlayoutEndurance.ClipsBackToBack*'
