#!/usr/bin/env bash
# Starts the program under valgrind in a private home, waits until it is up, asks it to close as
# the end of a desktop session does, and fails on memory errors or definite leaks.
# Usage: start-close-under-valgrind.sh <program> <suppressions>
set -euo pipefail
program=$1
suppressions=$2

home=$(mktemp -d "${TMPDIR:-/tmp}/kr-valgrind.XXXXXX")
pid=""
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT

export HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache
export XDG_RUNTIME_DIR=$home/runtime QT_QPA_PLATFORM=offscreen
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

valgrind --error-exitcode=99 --leak-check=full --show-leak-kinds=definite --errors-for-leak-kinds=definite \
  --suppressions="$suppressions" --num-callers=30 --log-file="$home/valgrind.log" "$program" &
pid=$!

# The single-instance server appears once the program claimed its place; the start-up then runs
# on, and a termination request waits until the main window listens for it.
for _ in $(seq 600); do
  [ -S "$XDG_RUNTIME_DIR/KREC NEW FirstInstance" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -S "$XDG_RUNTIME_DIR/KREC NEW FirstInstance" ]; then
  echo "the program did not start"; cat "$home/valgrind.log"; exit 1
fi
sleep 2
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=""
if [ "$status" -ne 0 ]; then
  echo "exit status $status"
  cat "$home/valgrind.log"
  exit 1
fi
grep -E "ERROR SUMMARY|definitely lost" "$home/valgrind.log" || true
[ -f "$XDG_CONFIG_HOME/Velmora Audio/Kelvra Record Trial.conf" ] || { echo "preferences not saved"; exit 1; }
