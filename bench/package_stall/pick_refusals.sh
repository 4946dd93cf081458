#!/usr/bin/env bash
# Packages past the bounds picked at the hub, in each build given: the step's line (time to the
# refusal, longest turn, peak) and the whole process's wall time and peak resident memory
# (/usr/bin/time -v), one fresh process a run.
#
#   pick_refusals.sh DIR PACKAGE_STALL...
#
# DIR gets the packages when they are not there yet, made by the first build (one with the
# make-big-map and make-inflating modes): big_map.kvt (a 400 MiB map entry that does
# not compress, about 419 MB), sparse419.kvt (419 MiB of nothing: only its size is real) and
# inflating.kvt (a session of 70 MiB of blanks, about 100 KB). Each build is run with `pick`
# (chosen in the program's own open dialog) when it has that mode, else with `hub` (the bytes
# read by the tool before the step, as the dialog of those builds read them on the window's
# thread: that read comes on top of the figure).
set -euo pipefail
dir=$1
shift
mkdir -p "$dir"
first=$1
[[ -f $dir/big_map.kvt ]] || "$first" make-big-map "$dir/big_map.kvt"
[[ -f $dir/inflating.kvt ]] || "$first" make-inflating "$dir/inflating.kvt"
[[ -f $dir/sparse419.kvt ]] || truncate -s 419M "$dir/sparse419.kvt"
for build in "$@"; do
    mode=hub
    if { "$build" 2>&1 || true; } | grep -q '|pick|'; then
        mode=pick
    fi
    for package in big_map.kvt sparse419.kvt inflating.kvt; do
        echo "== $build $mode $package"
        /usr/bin/time -v -o "$dir/time.txt" "$build" "$mode" "$dir/$package" | head -1
        grep -E 'Elapsed|Maximum resident' "$dir/time.txt" | sed 's/^\s*/   /'
    done
done
