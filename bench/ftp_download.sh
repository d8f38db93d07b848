#!/usr/bin/env bash
# FTP download throughput: a 200 MB file from a local pyftpdlib server through
# CFTPFile2, against curl fetching the same file from the same server in the
# same run. Prints both rates and their ratio, and how long a download that is
# stopped in the middle takes to end (goal: under one second).
# Usage: bench/ftp_download.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
bench="$build/bin/bench_ftp_download_bench"
[ -x "$bench" ] || { echo "build first: $bench missing" >&2; exit 1; }
work=$(mktemp -d)
server_pid=""
cleanup() { [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
mkdir "$work/served"
head -c $((200 * 1024 * 1024)) /dev/urandom >"$work/served/big.bin"
# Serve the files, then time curl and ours.
source "$root/bench/ftp_bench_server.sh"
read -r copy_s staged_s bytes stop_s < <("$bench" "ftp://127.0.0.1:$port/|$user|$password|/big.bin" "$work/ours.bin")
cmp -s "$work/served/big.bin" "$work/ours.bin" || { echo "downloaded file differs" >&2; exit 1; }
mb=$(echo "$bytes / 1048576" | bc -l)
rate() { echo "$mb / $1" | bc -l; }
printf 'curl:                         %8.1f MB/s (%.2f s)\n' "$(rate "$curl_s")" "$curl_s"
printf 'CFTPFile2 CopyFile:           %8.1f MB/s (%.2f s)\n' "$(rate "$copy_s")" "$copy_s"
printf 'CFTPFile2 staged open + read: %8.1f MB/s (%.2f s)\n' "$(rate "$staged_s")" "$staged_s"
printf 'ratio CopyFile/curl: %.2f\n' "$(echo "$curl_s / $copy_s" | bc -l)"
printf 'ratio staged open + read/curl: %.2f\n' "$(echo "$curl_s / $staged_s" | bc -l)"
if [ "$(echo "$stop_s < 0" | bc -l)" = 1 ]; then
  echo 'stopped download: it ended before the stop came'
else
  printf 'stopped download ends after:  %8.0f ms (goal under 1000 ms)\n' "$(echo "$stop_s * 1000" | bc -l)"
fi
