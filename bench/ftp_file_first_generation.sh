#!/usr/bin/env bash
# The older local-or-FTP file against a local pyftpdlib server: a staged read
# of a 200 MB file through CFTPFile against libcurl fetching the same file
# from the same server, both timed inside one process and taking turns over
# three rounds (medians), and 1,000 existence checks of a small file against
# the newer class doing the same. Prints rates, times and ratios. About a
# minute.
# Usage: bench/ftp_file_first_generation.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
bench="$build/bin/bench_ftp_file_first_generation"
[ -x "$bench" ] || { echo "build first: $bench missing" >&2; exit 1; }
work=$(mktemp -d)
server_pid=""
cleanup() { [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
mkdir "$work/served"
head -c $((200 * 1024 * 1024)) /dev/urandom >"$work/served/big.bin"
echo small >"$work/served/small.txt"
source "$root/bench/ftp_bench_server.sh"
read -r staged_s bytes exists_s exists2_s calls curl_s < <("$bench" "ftp://127.0.0.1:$port/|$user|$password|/" "$work/served/big.bin")
cmp -s "$work/served/big.bin" "$work/served/big.bin.curl" || { echo "curl's download differs" >&2; exit 1; }
mb=$(echo "$bytes / 1048576" | bc -l)
rate() { echo "$mb / $1" | bc -l; }
printf 'curl (libcurl):                 %8.1f MB/s (%.2f s)\n' "$(rate "$curl_s")" "$curl_s"
printf 'CFTPFile staged open + read:    %8.1f MB/s (%.2f s)\n' "$(rate "$staged_s")" "$staged_s"
printf 'ratio staged open + read/curl:  %.2f\n' "$(echo "$curl_s / $staged_s" | bc -l)"
printf 'CFTPFile Exists x %d:        %6.3f s (%.2f ms each)\n' "$calls" "$exists_s" "$(echo "$exists_s * 1000 / $calls" | bc -l)"
printf 'CFTPFile2 FileExists x %d:   %6.3f s (%.2f ms each)\n' "$calls" "$exists2_s" "$(echo "$exists2_s * 1000 / $calls" | bc -l)"
printf 'ratio FileExists/Exists time:   %.2f\n' "$(echo "$exists2_s / $exists_s" | bc -l)"
