#!/usr/bin/env bash
# Same-run pairs of `package_stall open` from two builds, alternated (old, new, old, new ...), so
# that a change of the machine's load falls on both sides of a pair alike.
#
#   bench/package_stall/open_pairs.sh OLD_PACKAGE_STALL NEW_PACKAGE_STALL PACKAGE [PAIRS] [CPUS]
#
# PAIRS defaults to 15, CPUS (taskset's list) to 6,7. Each binary opens PACKAGE once before the
# pairs, not counted (the page cache and the fonts' caches warm). Every run is a fresh process:
# the hub's import, then Continue into the field screen; the figures are the "field open" step's
# wall time (from Continue to the message that the session is restored, and 20 turns after it)
# and its longest window-thread turn. Prints one line a pair, then for each side the median and
# mean, the per-pair ratios new/old (median, mean, geometric mean) and in how many pairs the new
# one was slower; the load before and after.
#
# Make a realistic 2 h session with `package_stall make-real FILE` (7,200 fixes, 30 controls).
set -euo pipefail

old=${1:?old package_stall}
new=${2:?new package_stall}
package=${3:?package}
pairs=${4:-15}
cpus=${5:-6,7}

# "field open: 312 ms, longest turn 118.0 ms, ..." -> "312 118.0"
open_once() {
    local out
    out=$(taskset -c "$cpus" "$1" open "$package" 2>/dev/null)
    if ! grep -q '^field open: .*"Session restored"' <<<"$out"; then
        echo "no restored session from $1:" >&2
        echo "$out" >&2
        return 1
    fi
    sed -n 's/^field open: \([0-9.]*\) ms, longest turn \([0-9.]*\) ms.*/\1 \2/p' <<<"$out"
}

echo "load at start: $(cat /proc/loadavg)"
open_once "$old" >/dev/null
open_once "$new" >/dev/null
rows=()
printf '%4s  %9s %9s %7s  %11s %11s\n' pair old_ms new_ms ratio old_turn_ms new_turn_ms
for ((i = 1; i <= pairs; ++i)); do
    read -r old_ms old_turn < <(open_once "$old")
    read -r new_ms new_turn < <(open_once "$new")
    rows+=("$old_ms $new_ms $old_turn $new_turn")
    printf '%4d  %9s %9s %7.3f  %11s %11s\n' "$i" "$old_ms" "$new_ms" \
        "$(awk -v a="$old_ms" -v b="$new_ms" 'BEGIN { print b / a }')" "$old_turn" "$new_turn"
done
echo "load at end: $(cat /proc/loadavg)"

printf '%s\n' "${rows[@]}" | awk '
    function median(v, n,    i, j, t) {
        for (i = 2; i <= n; ++i) {
            t = v[i]
            for (j = i - 1; j >= 1 && v[j] > t; --j) v[j + 1] = v[j]
            v[j + 1] = t
        }
        return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    {
        n++
        o[n] = $1; w[n] = $2; ot[n] = $3; nt[n] = $4; r[n] = $2 / $1
        so += $1; sw += $2; sot += $3; snt += $4; sr += r[n]; lr += log(r[n])
        slower += $2 > $1
    }
    END {
        printf "open, ms:          old median %.0f mean %.0f; new median %.0f mean %.0f\n",
            median(o, n), so / n, median(w, n), sw / n
        printf "longest turn, ms:  old median %.1f mean %.1f; new median %.1f mean %.1f\n",
            median(ot, n), sot / n, median(nt, n), snt / n
        printf "ratio new/old:     median %.3f mean %.3f geometric mean %.3f\n",
            median(r, n), sr / n, exp(lr / n)
        printf "new slower in %d of %d pairs\n", slower, n
    }'
