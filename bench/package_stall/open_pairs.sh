#!/usr/bin/env bash
# Same-run pairs of `package_stall open` from two builds, alternated (old, new, old, new ...), so
# that a change of the machine's load falls on both sides of a pair alike.
#
#   bench/package_stall/open_pairs.sh OLD_PACKAGE_STALL NEW_PACKAGE_STALL PACKAGE [PAIRS] [CPUS]
#       [LOOP]
#
# PAIRS defaults to 15, CPUS (taskset's list) to 6,7. LOOP says how the window's loop runs:
#   wait    (the default) as the program runs it: each turn waits for the next event, and the
#           window's timers are Qt's, on the real clock (PACKAGE_STALL_LOOP=wait)
#   spin    package_stall's own loop: turns one after another, each moving the window's fake
#           timers 16 ms on, so that a window with little to do runs its timers hundreds of
#           times faster than the clock (a 15 s periodic save falls due within a 0.3 s open),
#           and the loop takes one of the CPUS whole
# Both builds' package_stall must know PACKAGE_STALL_LOOP: a run that did not wait stops the
# pairs.
# Each binary opens PACKAGE once before the pairs, not counted (the page cache and the fonts'
# caches warm). Every run is a fresh process: the hub's import, then Continue into the field
# screen. The figures of its "field open" step:
#   open    the wall time, from Continue to the message that the session is restored and then,
#           waiting, until the cover has gone and the map is painted without it; spinning, 20
#           turns after it (what package_stall prints as the open)
#   turn    the longest window-thread turn
#   done    when the message showed
#   map     when the field screen's map was first asked to paint
#   busy    the window thread's turns over 1 ms, in all (its work, without the looking for it)
#   aside   the CPU time of the threads other than the window's (the work aside, the painters'
#           helpers)
# Prints one line a pair (with the map's paints counted, "np"), then for each figure both sides'
# median and mean, the per-pair ratios new/old (median, mean, geometric mean) and in how many
# pairs the new one was higher; the load before and after.
#
# Make a realistic 2 h session with `package_stall make-real FILE` (7,200 fixes, 30 controls).
set -euo pipefail

old=${1:?old package_stall}
new=${2:?new package_stall}
package=${3:?package}
pairs=${4:-15}
cpus=${5:-6,7}
loop=${6:-wait}

# One run's "OPEN TURN DONE MAP MAP_PAINTS BUSY ASIDE", from the step's lines:
#   field open: 312 ms, longest turn 118.0 ms, ...
#     done at 289 ms, then 20 turns; map first painted at 93 ms, 17 map paints
#     window busy 160 ms in turns over 1 ms; CPU: window thread 300 ms, others 250 ms
open_once() {
    local out
    out=$(PACKAGE_STALL_LOOP="$loop" taskset -c "$cpus" "$1" open "$package" 2>/dev/null) || true
    if ! grep -q '^field open: .*"Session restored"' <<<"$out"; then
        echo "no restored session from $1:" >&2
        echo "$out" >&2
        return 1
    fi
    if [[ $loop == wait ]] && ! grep -q 'the loop waited for events' <<<"$out"; then
        echo "$1 does not know PACKAGE_STALL_LOOP=wait: its loop spun" >&2
        return 1
    fi
    sed -n '/^field open:/,$p' <<<"$out" | awk '
        /^field open:/ { wall = $3; turn = $7 }
        /done at/ { done = $3; paint = $12; paints = $14 }
        /window busy/ { busy = $3; aside = $16 }
        END { print wall, turn, done, paint, paints, busy, aside }'
}

echo "loop: $loop; load at start: $(cat /proc/loadavg)"
open_once "$old" >/dev/null
open_once "$new" >/dev/null
rows=()
printf '%4s  %6s %6s %6s  %6s %6s  %6s %6s  %6s %6s  %4s %4s  %6s %6s  %6s %6s\n' pair \
    open_o open_n ratio turn_o turn_n done_o done_n map_o map_n np_o np_n busy_o busy_n \
    asid_o asid_n
for ((i = 1; i <= pairs; ++i)); do
    read -r ow ot od op on ob oa < <(open_once "$old")
    read -r nw nt nd np nn nb na < <(open_once "$new")
    # A run that failed said why above and gave no figures.
    if [[ -z ${ow:-} || -z ${nw:-} ]]; then
        exit 1
    fi
    rows+=("$ow $nw $ot $nt $od $nd $op $np $ob $nb $oa $na")
    printf '%4d  %6s %6s %6.3f  %6s %6s  %6s %6s  %6s %6s  %4s %4s  %6s %6s  %6s %6s\n' "$i" \
        "$ow" "$nw" "$(awk -v a="$ow" -v b="$nw" 'BEGIN { print b / a }')" "$ot" "$nt" "$od" \
        "$nd" "$op" "$np" "$on" "$nn" "$ob" "$nb" "$oa" "$na"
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
        for (k = 0; k < 6; ++k) {
            o[k, n] = $(2 * k + 1); w[k, n] = $(2 * k + 2)
        }
    }
    END {
        split("open,longest turn,done (message shown),map first painted,window busy,CPU aside", name, ",")
        for (k = 0; k < 6; ++k) {
            so = sw = sr = lr = higher = 0
            for (i = 1; i <= n; ++i) {
                a[i] = o[k, i] > 0 ? o[k, i] : 0.1; b[i] = w[k, i] > 0 ? w[k, i] : 0.1
                r[i] = b[i] / a[i]
                so += a[i]; sw += b[i]; sr += r[i]; lr += log(r[i]); higher += b[i] > a[i]
            }
            printf "%-22s old median %6.1f mean %6.1f | new median %6.1f mean %6.1f | new/old median %.3f mean %.3f geomean %.3f | new higher in %d of %d\n",
                name[k + 1] ", ms:", median(a, n), so / n, median(b, n), sw / n, median(r, n),
                sr / n, exp(lr / n), higher, n
        }
    }'
