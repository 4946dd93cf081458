#!/usr/bin/env bash
# Same-run pairs of `package_stall export` from two builds, alternated (old, new, old, new ...),
# so that a change of the machine's load falls on both sides of a pair alike.
#
#   bench/package_stall/export_pairs.sh OLD_PACKAGE_STALL NEW_PACKAGE_STALL PACKAGE [PAIRS] [CPUS]
#
# PAIRS defaults to 5, CPUS (taskset's list) to 0,1. Every run is a fresh process: the hub's
# import, Continue into the field screen, then Export from the tool row until the Save dialog is
# asked. Of each run, two steps:
#   open      Continue until the session is restored (and 20 turns): the wall time, the longest
#             window turn, the map's paints under the busy cover
#   export    Export until the Save dialog is asked (and 20 turns): the same, and the CPU time of
#             the window's thread and of the others (the work aside, the painters' helpers, the
#             saves)
# Prints one line a pair, then for each figure both sides' median, the per-pair ratios new/old
# (median) and in how many pairs the new one was higher; the load before and after.
set -euo pipefail

old=${1:?old package_stall}
new=${2:?new package_stall}
package=${3:?package}
pairs=${4:-5}
cpus=${5:-0,1}

# One run's "OPEN_WALL OPEN_TURN OPEN_COVERED EXPORT_WALL EXPORT_TURN EXPORT_COVERED WINDOW_CPU
# OTHERS_CPU", from the steps' lines:
#   field open: 6657 ms, longest turn 178.4 ms, ...
#     done at ... ms, then 20 turns; map first painted at ... ms, 453 map paints, 12 under the busy cover
#     window busy 5261 ms in turns over 1 ms; CPU: window thread 2154 ms, others 2921 ms
# A build without the count under the cover gives -1 for it.
run_once() {
    local out
    out=$(taskset -c "$cpus" "$1" export "$package" 2>/dev/null) || true
    if ! grep -q '^export to the Save dialog: ' <<<"$out"; then
        echo "no Save dialog from $1:" >&2
        echo "$out" >&2
        return 1
    fi
    awk '
        /^field open:/ { step = "open"; ow = $3; ot = $7 }
        /^export to the Save dialog:/ { step = "export"; ew = $6; et = $10 }
        /^export write:/ { step = "" }
        /done at/ {
            covered = /under the busy cover/ ? $17 : -1
            if (step == "open") oc = covered
            if (step == "export") ec = covered
        }
        /window busy/ && step == "export" { wc = $13; xc = $16 }
        END { print ow, ot, oc, ew, et, ec, wc, xc }' <<<"$out"
}

echo "load at start: $(cat /proc/loadavg)"
rows=()
printf '%4s  %7s %7s  %6s %6s  %5s %5s  %7s %7s  %6s %6s  %5s %5s  %6s %6s  %6s %6s\n' pair \
    open_o open_n turn_o turn_n cov_o cov_n exp_o exp_n turn_o turn_n cov_o cov_n win_o win_n \
    oth_o oth_n
for ((i = 1; i <= pairs; ++i)); do
    read -r a1 a2 a3 a4 a5 a6 a7 a8 < <(run_once "$old")
    read -r b1 b2 b3 b4 b5 b6 b7 b8 < <(run_once "$new")
    if [[ -z ${a1:-} || -z ${b1:-} ]]; then
        exit 1
    fi
    rows+=("$a1 $b1 $a2 $b2 $a3 $b3 $a4 $b4 $a5 $b5 $a6 $b6 $a7 $b7 ${a8%,} ${b8%,}")
    printf '%4d  %7s %7s  %6s %6s  %5s %5s  %7s %7s  %6s %6s  %5s %5s  %6s %6s  %6s %6s\n' "$i" \
        "$a1" "$b1" "$a2" "$b2" "$a3" "$b3" "$a4" "$b4" "$a5" "$b5" "$a6" "$b6" "$a7" "$b7" \
        "${a8%,}" "${b8%,}"
done
echo "load at end: $(cat /proc/loadavg)"

printf '%s\n' "${rows[@]}" | awk '
    function median(v, n,    i, j, t, w) {
        for (i = 1; i <= n; ++i) w[i] = v[i]
        for (i = 2; i <= n; ++i) {
            t = w[i]
            for (j = i - 1; j >= 1 && w[j] > t; --j) w[j + 1] = w[j]
            w[j + 1] = t
        }
        return n % 2 ? w[(n + 1) / 2] : (w[n / 2] + w[n / 2 + 1]) / 2
    }
    {
        n++
        for (k = 0; k < 8; ++k) {
            o[k, n] = $(2 * k + 1); w[k, n] = $(2 * k + 2)
        }
    }
    END {
        split("open ms,open longest turn ms,open paints covered,export to dialog ms," \
              "export longest turn ms,export paints covered,export window CPU ms," \
              "export others CPU ms", name, ",")
        for (k = 0; k < 8; ++k) {
            higher = 0
            for (i = 1; i <= n; ++i) {
                a[i] = o[k, i]; b[i] = w[k, i]
                r[i] = (b[i] > 0 ? b[i] : 0.1) / (a[i] > 0 ? a[i] : 0.1)
                higher += b[i] > a[i]
            }
            printf "%-26s old median %8.1f | new median %8.1f | new/old median %.3f | new higher in %d of %d\n",
                name[k + 1] ":", median(a, n), median(b, n), median(r, n), higher, n
        }
    }'
