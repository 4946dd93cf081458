#!/usr/bin/env bash
# The field screen's import of a big GPX file picked at the hub, measured from outside as a whole
# process (bench/field_import: the file read as the file dialog reads it, the import on the
# screen's start-up, the channel sheet answered with every channel, the session saved with its
# fixes as the current track, the flushes on the flush line and waited for before the process
# ends): a generated file of 500,000 timed points (65 bytes a point,
# 33 MB), the most a session holds (KvtSessionLimits::kMaxTrackPoints), one of 1,000,000 timed
# points (65 MB, under the reader's 64 MiB limit), which must be refused as longer than a session
# holds, and one of 1,000,000 points without a time (39 MB), which must be refused as untimed.
# RUNS runs each (default 7), alternating; medians of wall time, peak resident set and minor page
# faults, the import's own time on the screen's thread, and the load average of the minute
# beside each row. Targets: the timed file in under 1 s with a peak under 2.5 times its size;
# the two others refused in under 1 s with a peak under 2.5 times their size. Not part of the CI
# run. bench/field_import_pairs.sh compares two builds' field_import in same-run pairs.
#
#   bench/field_import.sh [build-dir]   (default build/bench-release, configured Release;
#                                        NO_BUILD=1 skips building the tools)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench-release}
runs=${RUNS:-7}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVALT_WITH_QT=OFF \
    -DKORVALT_TESTS=OFF -DKORVALT_BENCH=ON >/dev/null
fi
[ "${NO_BUILD:-0}" = 1 ] ||
  cmake --build "$build" --target field_import make_bench_activity -j 2 >/dev/null

data="$build/bench-data"
mkdir -p "$data"
timed="$data/dense_500000.gpx"
long="$data/dense_1000000.gpx"
untimed="$data/untimed_1000000.gpx"
[ -f "$timed" ] || "$build/bench/make_bench_activity" gpx-dense 500000 "$timed"
[ -f "$long" ] || "$build/bench/make_bench_activity" gpx-dense 1000000 "$long"
[ -f "$untimed" ] || "$build/bench/make_bench_activity" gpx-untimed 1000000 "$untimed"

python3 - "$build/bench/field_import" "$runs" "$timed" "$long" "$untimed" <<'PY'
import os, re, statistics, subprocess, sys, time

tool, runs, timed, long, untimed = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]

def run(path):
    """Wall seconds, peak RSS in MiB, minor faults, the import's own ms, CPU seconds (user +
    system) and the messages."""
    start = time.perf_counter()
    proc = subprocess.Popen([tool, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    out = proc.stdout.read().decode()
    proc.stdout.close()
    proc.stderr.close()
    if status != 0:
        sys.exit(f"{tool} {path} failed:\n{out}")
    own = float(re.search(r"start with import ([0-9.]+) ms", out).group(1))
    messages = [line[len("message: "):] for line in out.splitlines() if line.startswith("message: ")]
    return (wall, usage.ru_maxrss / 1024, usage.ru_minflt, own,
            usage.ru_utime + usage.ru_stime, messages)

cases = {"timed 500k": timed, "timed 1M": long, "untimed 1M": untimed}
for path in cases.values():  # warm the page cache and the binary
    run(path)
results = {name: [] for name in cases}
loads = {name: [] for name in cases}
for _ in range(runs):
    for name, path in cases.items():
        loads[name].append(os.getloadavg()[0])
        results[name].append(run(path))

print(f"{'file':<12}{'MB':>6}{'wall ms':>9}{'CPU ms':>8}{'import ms':>11}{'peak MiB':>10}{'x file':>8}"
      f"{'faults':>9}  load 1m (min-max)  first message")
for name, path in cases.items():
    rs = results[name]
    size = os.path.getsize(path) / 1e6
    wall, peak, faults, own, cpu = (statistics.median(r[i] for r in rs) for i in range(5))
    ls = loads[name]
    print(f"{name:<12}{size:>6.1f}{wall * 1e3:>9.0f}{cpu * 1e3:>8.0f}{own:>11.0f}{peak:>10.0f}"
          f"{peak * 1.048576 / size:>7.2f}x{faults:>9.0f}  {statistics.median(ls):.1f} "
          f"({min(ls):.1f}-{max(ls):.1f})  {rs[0][5][0] if rs[0][5] else '-'}")
print(f"medians of {runs} alternating runs; wall = whole process; CPU = its user + system time; "
      "import = the screen's start-up with the import, timed inside; peak = peak resident set; "
      "x file = peak / file size")
PY
