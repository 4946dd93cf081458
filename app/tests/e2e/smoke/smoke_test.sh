#!/usr/bin/env bash
# Starts the built korvalt under a virtual X display, as a user would, over an empty home: after
# five seconds it must still run, have written nothing to stderr but the allowed lines, and show
# the hub with its catalogue. The grab stays in <screenshots>/smoke_hub.png.
#
#   smoke_test.sh <korvalt> <smoke_screen_grab> <screenshots folder>
#
# Exit 77 (skipped) only when xvfb-run is missing and CI is unset.
set -uo pipefail

if [ "$#" -ne 3 ] && [ "${1:-}" != "--on-display" ]; then
  echo "usage: smoke_test.sh <korvalt> <smoke_screen_grab> <screenshots folder>" >&2
  exit 2
fi

# What korvalt may write to stderr under Xvfb: no keychain answers there, so login tokens go to
# the owner-only file, and the fallback store says so once.
readonly allowed='^No system keychain answered; login tokens are kept in .*, readable only by you\.$'
readonly min_pixels=1000
readonly alive_after_s=5

# Inside the virtual display: start korvalt, look after five seconds, grab, then SIGTERM.
on_display() {
  local korvalt=$1 grab=$2 shots=$3 root=$4
  env HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" \
    XDG_CACHE_HOME="$root/cache" XDG_RUNTIME_DIR="$root/runtime" QT_QPA_PLATFORM=xcb \
    "$korvalt" >"$root/stdout.txt" 2>"$root/stderr.txt" &
  local pid=$!
  echo "$pid" >"$root/korvalt.pid"
  sleep "$alive_after_s"

  local failed=0
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    echo "FAIL: korvalt ended within ${alive_after_s} s (exit $?)"
    failed=1
  fi
  local counts=""
  if ! counts=$(XDG_RUNTIME_DIR="$root/runtime" QT_QPA_PLATFORM=xcb "$grab" "$shots/smoke_hub.png"); then
    echo "FAIL: the display could not be grabbed"
    failed=1
  fi

  kill -TERM "$pid" 2>/dev/null
  # Its exit code is not the test's concern, only that it goes.
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  rm -f "$root/korvalt.pid"

  local background accent
  background=$(awk '$1 == "background" { print $2 }' <<<"$counts")
  accent=$(awk '$1 == "accent" { print $2 }' <<<"$counts")
  echo "grab: ${background:-?} pixels of 0xFFE3F2FD (hub ground), ${accent:-?} of 0xFF1565C0" \
    "(selected buttons); $shots/smoke_hub.png"
  # While it waits the hub shows only its ground and a progress bar, and after a failed start
  # only its ground and a red reason: the selected buttons' blue appears only with the
  # catalogue loaded.
  if [ "${background:-0}" -lt "$min_pixels" ]; then
    echo "FAIL: fewer than $min_pixels pixels of the hub's ground"
    failed=1
  fi
  if [ "${accent:-0}" -lt "$min_pixels" ]; then
    echo "FAIL: fewer than $min_pixels pixels of the selected buttons' blue: the hub is waiting" \
      "or its start failed"
    failed=1
  fi
  if grep -q "Hub init failed" "$root/stderr.txt"; then
    echo "FAIL: the hub's start failed"
    failed=1
  fi
  local unexpected
  unexpected=$(grep -v -E "$allowed" "$root/stderr.txt" | grep -v '^[[:space:]]*$')
  if [ -n "$unexpected" ]; then
    echo "FAIL: korvalt wrote to stderr outside the allowed lines:"
    echo "$unexpected" | sed 's/^/  | /'
    failed=1
  fi
  return "$failed"
}

if [ "${1:-}" = "--on-display" ]; then
  shift
  on_display "$@"
  exit $?
fi

korvalt=$1
grab=$2
shots=$3

if ! command -v xvfb-run >/dev/null 2>&1; then
  if [ -n "${CI:-}" ]; then
    echo "FAIL: xvfb-run is missing (scripts/setup-deps installs it)"
    exit 1
  fi
  echo "skipped: xvfb-run is missing (scripts/setup-deps installs it)"
  exit 77
fi

root=$(mktemp -d "${TMPDIR:-/tmp}/korvalt-smoke.XXXXXX") || exit 1
cleanup() {
  # A run cut short leaves korvalt behind; xvfb-run ends its own server.
  if [ -f "$root/korvalt.pid" ]; then
    kill -KILL "$(cat "$root/korvalt.pid")" 2>/dev/null
  fi
  rm -rf "$root"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

mkdir -p "$root/home" "$root/config" "$root/data" "$root/cache" "$root/runtime" "$shots" || exit 1
chmod 700 "$root/runtime"

xvfb-run -a -s "-screen 0 1280x800x24" bash "$0" --on-display "$korvalt" "$grab" "$shots" "$root"
status=$?
if [ -s "$root/stderr.txt" ]; then
  echo "korvalt's stderr:"
  sed 's/^/  | /' "$root/stderr.txt"
fi
exit "$status"
