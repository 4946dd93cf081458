#!/usr/bin/env bash
# Whole-process comparison of opening one activity file: bench/read_activity (file read,
# ActivityFiles::load, and for "import" also the import into metric series as the field screen
# makes it; "mapped" is the import of the file mapped rather than read into memory; "shared" is
# the import by the same tool linked against the shared libraries, as the program is, so that
# what dynamic loading costs shows) against `gpsbabel -t -i gpx|garmin_fit -f FILE` reading the
# same file, on generated 36,000- and 200,000-point FIT and GPX files. Each command runs as a
# fresh process, the commands alternate, RUNS runs each (default 9); medians of wall time, CPU
# time (user + system), peak memory (the maximum resident set size and the minor page faults
# the kernel reports for the process, the figures /usr/bin/time -v prints) and the load average
# of the minute beside each row. NO_BUILD=1 skips building the tools. With
# INSTRUCTIONS=1 each command also runs once under callgrind, for instruction counts that do
# not depend on the machine's load (the shared build machine has no hardware counters for
# `perf stat -e instructions`). Not part of the CI run.
#
# Needs Debian's gpsbabel, and valgrind for INSTRUCTIONS=1; install what is missing with
#   apt-get install -y gpsbabel valgrind linux-perf
# (benchmark tools only: they are not build dependencies and stay out of scripts/setup-deps).
#
#   bench/activity_vs_gpsbabel.sh [build-dir]   (default build/bench-release, configured Release)
#   RUNS=15 SIZES="200000" FORMATS="gpx" INSTRUCTIONS=1 bench/activity_vs_gpsbabel.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench-release}
runs=${RUNS:-9}
sizes=${SIZES:-"36000 200000"}
formats=${FORMATS:-"fit gpx"}

if ! command -v gpsbabel >/dev/null; then
  echo "gpsbabel is missing: apt-get install -y gpsbabel" >&2
  exit 1
fi
if [ "${INSTRUCTIONS:-0}" = 1 ] && ! command -v valgrind >/dev/null; then
  echo "valgrind is missing: apt-get install -y valgrind" >&2
  exit 1
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVALT_WITH_QT=OFF \
    -DKORVALT_TESTS=OFF -DKORVALT_BENCH=ON >/dev/null
fi
[ "${NO_BUILD:-0}" = 1 ] ||
  cmake --build "$build" --target read_activity read_activity_shared make_bench_activity -j 2 >/dev/null

# The large files live in the build folder, never in the repository.
data="$build/bench-data"
mkdir -p "$data"
files=()
for format in $formats; do
  for n in $sizes; do
    file="$data/activity_$n.$format"
    [ -f "$file" ] || "$build/bench/make_bench_activity" "$format" "$n" "$file"
    # gpsbabel must read every point, or the comparison means nothing.
    babel=$([ "$format" = fit ] && echo garmin_fit || echo gpx)
    got=$(gpsbabel -t -i "$babel" -f "$file" -o unicsv -F - | tail -n +2 | wc -l)
    if [ "$got" -ne "$n" ]; then
      echo "gpsbabel read $got of $n points from $file" >&2
      exit 1
    fi
    files+=("$file")
  done
done

python3 - "$build/bench/read_activity" "$runs" "${INSTRUCTIONS:-0}" "${files[@]}" <<'PY'
import os, re, statistics, subprocess, sys, tempfile, time

reader, runs, instructions, files = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "1", sys.argv[4:]

def run(cmd):
    """Wall seconds, peak RSS in MiB, minor faults and CPU seconds (user + system) of one fresh
    process."""
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    err = proc.stderr.read().decode()
    proc.stderr.close()
    if status != 0:
        sys.exit(f"{' '.join(cmd)} failed: {err}")
    return wall, usage.ru_maxrss / 1024, usage.ru_minflt, usage.ru_utime + usage.ru_stime

def instruction_count(cmd):
    with tempfile.TemporaryDirectory() as tmp:
        out = subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={tmp}/cg"] + cmd,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True).stderr
    return int(re.search(r"Collected : (\d+)", out).group(1))

print(f"{'file':<24}{'korvalt':<8}{'gpsbabel ms':>12}{'korvalt ms':>11}{'ratio':>7}"
      f"{'CPU ms g/k':>14}{'ratio':>7}{'MiB g/k':>14}{'faults g/k':>16}{'Minstr g/k':>15}"
      "  load 1m (min-max)")
for path in files:
    babel = "garmin_fit" if path.endswith(".fit") else "gpx"
    commands = {
        "gpsbabel": ["gpsbabel", "-t", "-i", babel, "-f", path],
        "load": [reader, "--load-only", path],
        "import": [reader, path],
        "mapped": [reader, "--mapped", path],
        "shared": [reader + "_shared", path],
    }
    for cmd in commands.values():  # warm the page cache and the binaries
        run(cmd)
    results = {name: [] for name in commands}
    loads = []
    for _ in range(runs):  # alternate, so a burst of load on the machine hits every command
        for name, cmd in commands.items():
            loads.append(os.getloadavg()[0])
            results[name].append(run(cmd))
    med = {name: [statistics.median(r[i] for r in rs) for i in range(4)]
           for name, rs in results.items()}
    counts = {}
    if instructions:
        counts = {name: instruction_count(cmd) / 1e6 for name, cmd in commands.items()}
    g = med["gpsbabel"]
    for mode in ("load", "import", "mapped", "shared"):
        k = med[mode]
        instr = f"{counts['gpsbabel']:.0f}/{counts[mode]:.0f}" if counts else "-"
        print(f"{os.path.basename(path):<24}{mode:<8}{g[0]*1e3:>12.1f}{k[0]*1e3:>11.1f}"
              f"{g[0]/k[0]:>6.2f}x{g[3]*1e3:>7.0f}/{k[3]*1e3:<6.0f}{g[3]/k[3]:>6.2f}x"
              f"{g[1]:>7.0f}/{k[1]:<6.0f}{g[2]:>8.0f}/{k[2]:<7.0f}"
              f"{instr:>15}  {statistics.median(loads):.1f} ({min(loads):.1f}-{max(loads):.1f})")
print(f"medians of {runs} alternating runs; ratio = gpsbabel time / korvalt time;"
      " CPU = user + system time of the process; MiB = peak resident set;"
      " faults = minor page faults")
PY
