#!/usr/bin/env bash
# The import (the package read and the session saved as the local store saves it) and the open
# (the saved session read) of sessions whose one collection is as long as a session may hold
# it, each a whole process measured from outside with /usr/bin/time -v: the scenario progress's
# parallel picks, completed, skipped and reopened cubes, the GPS fit's punch locks (100,000
# members each), a test payload kept whole of 100,000 names that std::hash maps to one value,
# and for reference the package of 500,000 fixes (bench/kvt_long_lists_texts.h). One run each;
# a step still running after LIMIT seconds (default 300) is stopped and shown as cut. Not part
# of the CI run. Where an import is cut, the open reads the session text as the package holds
# it.
#
#   bench/kvt_collections.sh [build-dir]   (default build/bench-release; NO_BUILD=1 skips
#                                           building the tool; CASES="..." picks the cases)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench-release}
limit=${LIMIT:-300}
cases=${CASES:-"fixes_500k parallel_picks completed_cubes skipped_optional reopened_cubes fit_locks colliding_names"}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVALT_BENCH_OPTIMIZE=ON >/dev/null
fi
[ "${NO_BUILD:-0}" = 1 ] || cmake --build "$build" --target kvt_collections_read -j 3 >/dev/null
tool="$build/bench/kvt_collections_read"
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT

# Prints "<seconds> <CPU seconds> <peak MB> <what it said>" for one step, or "cut" past the
# limit. The CPU time (user and system) moves less than the wall time on a loaded machine.
measure() {
  local log="$data/time.log"
  local said
  if ! said=$(timeout "$limit" /usr/bin/time -v -o "$log" "$@" 2>&1); then
    if [ ! -s "$log" ] || grep -q "Command terminated by signal" "$log"; then
      echo "cut - - (over ${limit} s)"
      return
    fi
  fi
  local wall cpu peak
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$log" |
    awk -F: '{ if (NF == 3) print $1 * 3600 + $2 * 60 + $3; else print $1 * 60 + $2 }')
  cpu=$(awk -F': ' '/User time/ {u = $2} /System time/ {s = $2} END {printf "%.2f", u + s}' "$log")
  peak=$(awk -F': ' '/Maximum resident set size/ {printf "%.0f", $2 / 1024}' "$log")
  echo "$wall $cpu $peak $said"
}

printf "%-16s %8s %9s %9s %8s %9s %8s %8s %8s\n" case package session import_s cpu_s \
  import_MB open_s cpu_s open_MB
for name in $cases; do
  "$tool" make "$name" "$data/$name.kvt" "$data/$name.made.json" >/dev/null
  package=$(stat -c %s "$data/$name.kvt")
  read -r import_s import_cpu import_mb import_said < <(measure "$tool" import "$data/$name.kvt" "$data/$name.json")
  # Where the import was cut, the open reads the session as the package holds it.
  saved="$data/$name.json"
  [ -f "$saved" ] || saved="$data/$name.made.json"
  session=$(stat -c %s "$saved")
  read -r open_s open_cpu open_mb open_said < <(measure "$tool" open "$saved")
  printf "%-16s %8s %9s %9s %8s %9s %8s %8s %8s\n" "$name" "$package" "$session" "$import_s" \
    "$import_cpu" "$import_mb" "$open_s" "$open_cpu" "$open_mb"
  printf "%-16s import %s | open %s\n" "" "$import_said" "$open_said"
  rm -f "$data/$name.json" "$data/$name.made.json" "$data/$name.kvt"
done
