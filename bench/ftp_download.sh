#!/usr/bin/env bash
# FTP download throughput: a 200 MB file from a local pyftpdlib server through
# CFTPFile2 (CopyFile, and the staged open + read) against libcurl fetching the
# same file from the same server, all timed inside one process and taking
# turns over several rounds (3 by default). Prints medians, spreads and
# ratios, and how long a download that is stopped in the middle takes to end
# (goal: under one second). About a minute.
# Usage: bench/ftp_download.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
rounds=${2:-3}
bench="$build/bin/bench_ftp_download_bench"
[ -x "$bench" ] || { echo "build first: $bench missing" >&2; exit 1; }
work=$(mktemp -d)
server_pid=""
cleanup() { [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
mkdir "$work/served"
head -c $((200 * 1024 * 1024)) /dev/urandom >"$work/served/big.bin"
source "$root/bench/ftp_bench_server.sh"
"$bench" "ftp://127.0.0.1:$port/|$user|$password|/big.bin" "$work/ours.bin" "$rounds"
cmp -s "$work/served/big.bin" "$work/ours.bin" || { echo "downloaded file differs" >&2; exit 1; }
cmp -s "$work/served/big.bin" "$work/ours.bin.curl" || { echo "curl's download differs" >&2; exit 1; }
