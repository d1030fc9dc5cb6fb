#!/usr/bin/env bash
# Starts the program on a virtual X display in a private home, photographs the screen into
# <png>, checks that the main window is up under its title, then closes the program.
# Usage: screenshot.sh <program> <png>
set -euo pipefail
program=$1
png=$2

if [ -z "${KR_IN_XVFB:-}" ]; then
  export KR_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi

home=$(mktemp -d "${TMPDIR:-/tmp}/kr-screenshot.XXXXXX")
pid=""
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache
export XDG_RUNTIME_DIR=$home/runtime QT_QPA_PLATFORM=xcb
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

"$program" &
pid=$!
title="Velmora Audio Kelvra Record Trial"
# The splash carries the same title; the main window is the one wider than 800 pixels.
main_window_up() {
  xwininfo -root -tree | grep "\"$title\"" | grep -qE '\) +(8[0-9][1-9]|9[0-9][0-9]|[1-9][0-9]{3,})x'
}
for _ in $(seq 300); do
  main_window_up && break
  kill -0 "$pid" 2>/dev/null || { echo "the program ended early"; exit 1; }
  sleep 0.1
done
main_window_up || { echo "no main window titled \"$title\""; exit 1; }
# Let the splash go and the main window paint.
for _ in $(seq 50); do
  xwininfo -root -tree | grep "\"$title\"" | grep -qE '\) +[1-7][0-9]{2}x' || break
  sleep 0.1
done
sleep 0.5
import -window root "$png"

# A blank or single-coloured screen means the window did not paint.
deviation=$(convert "$png" -colorspace Gray -format "%[fx:standard_deviation]" info:)
awk -v d="$deviation" 'BEGIN { exit !(d > 0.05) }' || { echo "the screenshot looks blank ($deviation)"; exit 1; }

kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=""
[ "$status" -eq 0 ] || { echo "exit status $status"; exit 1; }
echo "screenshot: $png"
