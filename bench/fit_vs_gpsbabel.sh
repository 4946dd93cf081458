#!/usr/bin/env bash
# Times reading one 10-hour 1 Hz FIT activity (36,000 records, about 0.8 MB) with Korvalt's
# activity loader and with gpsbabel on the same machine, file in the page cache. Korvalt is timed
# three ways: repeated loads in one process with memory set up as the application sets it up (the
# main figure), the same with glibc's default allocator settings, and the first load of a fresh
# process; gpsbabel as a whole command, median of 9 runs. Installs Debian's gpsbabel when it is
# missing. Not part of the CI run.
#   bench/fit_vs_gpsbabel.sh [build-dir]   (default build/bench-release, configured as Release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench-release}
file=${KORVALT_BENCH_FIT:-${TMPDIR:-/tmp}/korvalt_bench_10h.fit}
export KORVALT_BENCH_FIT=$file

if ! command -v gpsbabel >/dev/null; then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends gpsbabel
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVALT_WITH_QT=OFF \
    -DKORVALT_TESTS=OFF -DKORVALT_BENCH=ON >/dev/null
fi
cmake --build "$build" --target fit_load_bench -j 2 >/dev/null
# The first run writes the file when it is missing and warms the cache.
"$build/bench/fit_load_bench" --benchmark_filter=BM_LoadFitFile --benchmark_min_time=0.01 >/dev/null
echo "file: $file ($(du -h "$file" | cut -f1))"

median_of() {  # benchmark JSON on stdin -> median real time in ms
  python3 -c 'import json,sys; d=json.load(sys.stdin)
print([b["real_time"] for b in d["benchmarks"] if b.get("aggregate_name")=="median"][0])'
}
korvalt_ms=$("$build/bench/fit_load_bench" --benchmark_filter='BM_LoadFitFile$' \
  --benchmark_repetitions=5 --benchmark_min_time=0.5 --benchmark_format=json | median_of)
default_malloc_ms=$(KORVALT_BENCH_DEFAULT_MALLOC=1 "$build/bench/fit_load_bench" \
  --benchmark_filter='BM_LoadFitFile$' --benchmark_repetitions=5 --benchmark_min_time=0.5 \
  --benchmark_format=json | median_of)
first=()
for _ in 1 2 3 4 5 6 7 8 9; do
  first+=("$("$build/bench/fit_load_bench" --benchmark_filter=BM_LoadFitFileFirst \
    --benchmark_format=json | python3 -c 'import json,sys
print(json.load(sys.stdin)["benchmarks"][0]["real_time"])')")
done
first_ms=$(printf '%s\n' "${first[@]}" | sort -g | sed -n 5p)

# Checked once: gpsbabel must read the file, or the comparison means nothing.
if ! gpsbabel -t -i garmin_fit -f "$file" -o unicsv -F - | awk 'END { exit !(NR >= 36000) }'; then
  echo "gpsbabel did not read $file" >&2
  exit 1
fi
gpsbabel -i garmin_fit -f "$file" >/dev/null  # warm-up
times=()
for _ in 1 2 3 4 5 6 7 8 9; do
  start=$(date +%s%N)
  gpsbabel -i garmin_fit -f "$file" >/dev/null
  end=$(date +%s%N)
  times+=($(( (end - start) / 1000000 )))
done
gpsbabel_ms=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 5p)

python3 - "$korvalt_ms" "$default_malloc_ms" "$first_ms" "$gpsbabel_ms" <<'PY'
import sys
k, d, f, g = map(float, sys.argv[1:])
print(f"korvalt file read + ActivityFiles::load, repeated:       {k:6.1f} ms  ratio {g / k:5.2f}x")
print(f"  the same with glibc's default allocator settings:      {d:6.1f} ms  ratio {g / d:5.2f}x")
print(f"  first load of a fresh process (median of 9):           {f:6.1f} ms  ratio {g / f:5.2f}x")
print(f"gpsbabel -i garmin_fit -f FILE, whole command (median of 9): {g:6.1f} ms")
PY
