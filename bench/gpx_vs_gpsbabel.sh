#!/usr/bin/env bash
# Times reading one 200,000-point GPX file (about 30 MB) with Korvalt's activity loader and with
# gpsbabel on the same machine: warm cache, median of 5 runs each. Installs Debian's gpsbabel
# when it is missing. Not part of the CI run.
#   bench/gpx_vs_gpsbabel.sh [build-dir]   (default build/bench-release, configured as Release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench-release}
file=${KORVALT_BENCH_GPX:-${TMPDIR:-/tmp}/korvalt_bench_200k.gpx}
export KORVALT_BENCH_GPX=$file

if ! command -v gpsbabel >/dev/null; then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends gpsbabel
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVALT_WITH_QT=OFF \
    -DKORVALT_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target gpx_load_bench -j 3 >/dev/null
# The first run writes the file when it is missing and warms the cache.
"$build/bench/gpx_load_bench" --benchmark_filter=BM_LoadGpxFile --benchmark_min_time=0.01 >/dev/null
echo "file: $file ($(du -h "$file" | cut -f1))"

korvalt_ms=$("$build/bench/gpx_load_bench" --benchmark_filter=BM_LoadGpxFile \
  --benchmark_repetitions=5 --benchmark_min_time=0.01 --benchmark_format=json |
  python3 -c 'import json,sys; d=json.load(sys.stdin)
print([b["real_time"] for b in d["benchmarks"] if b.get("aggregate_name")=="median"][0])')

gpsbabel -i gpx -f "$file" >/dev/null  # warm-up
times=()
for _ in 1 2 3 4 5; do
  start=$(date +%s%N)
  gpsbabel -i gpx -f "$file" >/dev/null
  end=$(date +%s%N)
  times+=($(( (end - start) / 1000000 )))
done
gpsbabel_ms=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 3p)

python3 - "$korvalt_ms" "$gpsbabel_ms" <<'PY'
import sys
k, g = float(sys.argv[1]), float(sys.argv[2])
print(f"korvalt ActivityFiles::load (with file read): {k:.1f} ms (median of 5)")
print(f"gpsbabel -i gpx -f FILE:                      {g:.1f} ms (median of 5)")
print(f"ratio gpsbabel / korvalt:                     {g / k:.2f}x")
PY
