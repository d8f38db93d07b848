#!/usr/bin/env bash
# Lists every include in src/ that climbs a floor and fails when there is one.
# Floors, highest first: app > ui > core > engines > files > common, queue > platform.
# A file may include its own floor or any lower one, never a higher one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z_]+/' src | awk '
BEGIN {
  floor["platform"] = 0; floor["common"] = 1; floor["queue"] = 1; floor["files"] = 2
  floor["engines"] = 3; floor["core"] = 4; floor["ui"] = 5; floor["app"] = 6
}
{
  split($0, at, ":"); split(at[1], from, "/")
  match($0, /"[a-z_]+\//); to = substr($0, RSTART + 1, RLENGTH - 2)
  if (!(from[2] in floor) || !(to in floor)) { print "unknown floor: " $0; bad++; next }
  if (floor[to] > floor[from[2]]) { print "climbs: " $0; bad++ }
}
END {
  if (bad) { print bad " include(s) out of place"; exit 1 }
  print "no include climbs a floor"
}'
