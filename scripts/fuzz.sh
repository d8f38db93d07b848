#!/usr/bin/env bash
# Builds the libFuzzer targets with clang-14 into build-fuzz/ (or $FUZZ_BUILD_DIR)
# and runs each for a bounded time: scripts/fuzz.sh [seconds per target, default 60].
# Fails on a crash, a hang, a leak or a sanitizer report.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${1:-60}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DSANITIZE=fuzzer -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=()
for src in "$root"/tests/fuzz/*.cpp; do
  targets+=("fuzz_$(basename "$src" .cpp)")
done
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target "${targets[@]}"
export QT_QPA_PLATFORM=offscreen
for t in "${targets[@]}"; do
  name=${t#fuzz_}
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  dict=()
  # command_line_fuzz.cpp takes command_line.dict
  dictfile="$root/tests/fuzz/${name%_fuzz}.dict"
  [ -f "$dictfile" ] && dict=(-dict="$dictfile")
  echo "fuzzing $name for ${seconds}s"
  (cd "$build" && "$build/bin/$t" "${dict[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=4096 -print_final_stats=1 "$corpus")
done
