#!/usr/bin/env bash
# Same-run pairs of `field_import` from two builds on one activity file, alternated, both pinned
# to the same cores, so that a change of the machine's load falls on both sides of a pair alike.
# The order turns round each pair (old, new, new, old, old, new ...): on a virtual machine whose
# cores are at times slowed by a third of their speed, a slowdown that comes and goes in step
# with the runs otherwise falls on one build in every pair and passes for its own cost; turned
# round, it shows as a spread of the ratios instead. Pick cores that hold their speed (run one
# build a few times on each pair of cores first).
#
#   bench/field_import_pairs.sh OLD_FIELD_IMPORT NEW_FIELD_IMPORT FILE [PAIRS] [CPUS]
#
# PAIRS defaults to 15, CPUS (taskset's list) to 0,1. Make the file as bench/field_import.sh
# does, e.g. `make_bench_activity gpx-dense 500000 dense_500000.gpx`. Each binary imports FILE
# once before the pairs, not counted (the page cache warm). Every run is a fresh process; its
# figures:
#   wall    the whole process, from its start to its exit as seen from outside (wait4), its
#           file writes on disk included (field_import waits for the flush line at its end)
#   peak    its peak resident set (ru_maxrss), MiB
#   import  the field screen's start-up with the import, timed inside on the screen's thread
#           (what field_import prints as "start with import"); where field_import keeps its
#           flushes off that thread, without the saved set's flushes, which the flush line makes
#           and the whole process waits for
# Prints one line a pair, then per figure both sides' median and the ratios new/old: each
# pair's, their median, lowest and highest, and in how many pairs the new one was higher; the
# load before and after.
set -euo pipefail

old=${1:?old field_import}
new=${2:?new field_import}
file=${3:?activity file}
pairs=${4:-15}
cpus=${5:-0,1}

python3 - "$old" "$new" "$file" "$pairs" "$cpus" <<'PY'
import os, re, statistics, sys, time

old, new, path, pairs, cpus = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5]

def measured(tool):
    # taskset execs the tool in the same process: the usage wait4 gives is the tool's.
    pid = os.fork()
    if pid == 0:
        devnull = os.open(os.devnull, os.O_WRONLY)
        out = os.open(outfile, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        os.dup2(out, 1)
        os.dup2(devnull, 2)
        os.execvp("taskset", ["taskset", "-c", cpus, tool, path])
    start = time.perf_counter()
    _, status, usage = os.wait4(pid, 0)
    wall = (time.perf_counter() - start) * 1e3
    with open(outfile) as f:
        text = f.read()
    if status != 0:
        sys.exit(f"{tool} {path} failed:\n{text}")
    own = re.search(r"start with import ([0-9.]+) ms", text)
    if not own:
        sys.exit(f"{tool} {path} printed no import time:\n{text}")
    return wall, usage.ru_maxrss / 1024, float(own.group(1))

outfile = f"/tmp/field_import_pairs.{os.getpid()}.out"
try:
    print(f"load at start: {open('/proc/loadavg').read().strip()}")
    measured(old)
    measured(new)
    rows = []
    print(f"{'pair':>4}  {'wall_o':>7} {'wall_n':>7} {'ratio':>6}  {'peak_o':>7} {'peak_n':>7}  "
          f"{'imp_o':>6} {'imp_n':>6} {'ratio':>6}")
    for i in range(1, pairs + 1):
        if i % 2:
            o = measured(old)
            n = measured(new)
        else:
            n = measured(new)
            o = measured(old)
        rows.append((o, n))
        print(f"{i:>4}  {o[0]:>7.0f} {n[0]:>7.0f} {n[0] / o[0]:>6.3f}  {o[1]:>7.1f} {n[1]:>7.1f}  "
              f"{o[2]:>6.0f} {n[2]:>6.0f} {n[2] / o[2]:>6.3f}", flush=True)
    print(f"load at end: {open('/proc/loadavg').read().strip()}")
    for name, k, unit in (("wall", 0, "ms"), ("peak", 1, "MiB"), ("import", 2, "ms")):
        olds = [o[k] for o, _ in rows]
        news = [n[k] for _, n in rows]
        ratios = [n[k] / o[k] for o, n in rows]
        higher = sum(1 for o, n in rows if n[k] > o[k])
        print(f"{name:<7} old median {statistics.median(olds):.1f} {unit} (max {max(olds):.1f}), "
              f"new median {statistics.median(news):.1f} {unit} (max {max(news):.1f}); "
              f"new/old median {statistics.median(ratios):.3f}, "
              f"range {min(ratios):.3f}-{max(ratios):.3f}; new higher in {higher} of {len(rows)}")
finally:
    if os.path.exists(outfile):
        os.remove(outfile)
PY
