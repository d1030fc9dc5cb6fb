#!/usr/bin/env bash
# Runs a command against a private PulseAudio daemon, the project's test sound server:
#   kr_speakers  a null sink, the tests' output device (its monitor is "what is playing")
#   kr_mic       a remapped source over kr_speakers.monitor, input device 0: a microphone
#                that hears whatever a test plays into kr_speakers
# The daemon runs without D-Bus in a temporary runtime folder and is stopped when the command
# ends, whether it passed or failed. Usage: with-test-sound-server.sh <command> [args...]
set -euo pipefail

if [ $# -eq 0 ]; then
  echo "usage: $0 <command> [args...]" >&2
  exit 2
fi

runtime=$(mktemp -d "${TMPDIR:-/tmp}/kr-sound.XXXXXX")
daemon_pid=""
reader_pid=""

stop_server() {
  [ -n "$reader_pid" ] && kill "$reader_pid" 2>/dev/null || true
  if [ -n "$daemon_pid" ]; then
    kill "$daemon_pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$daemon_pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$daemon_pid" 2>/dev/null || true
  fi
  rm -rf "$runtime"
}
trap stop_server EXIT
trap 'exit 130' INT TERM

mkdir -p "$runtime/pulse" "$runtime/state"
cat > "$runtime/server.pa" <<PA
load-module module-native-protocol-unix socket=$runtime/pulse/native auth-anonymous=1
load-module module-null-sink sink_name=kr_speakers sink_properties=device.description=KR_Speakers
load-module module-remap-source source_name=kr_mic master=kr_speakers.monitor source_properties=device.description=KR_Microphone
set-default-sink kr_speakers
set-default-source kr_mic
PA

export XDG_RUNTIME_DIR="$runtime"
export PULSE_RUNTIME_PATH="$runtime/pulse"
export PULSE_STATE_PATH="$runtime/state"
export PULSE_SERVER="unix:$runtime/pulse/native"
export PULSE_COOKIE="$runtime/cookie"
export KR_TEST_SOUND_SERVER="$PULSE_SERVER"
unset DBUS_SESSION_BUS_ADDRESS

pulseaudio -n -F "$runtime/server.pa" --daemonize=no --exit-idle-time=-1 \
  --disallow-exit --use-pid-file=no --system=no --disable-shm=no \
  --log-target=file:"$runtime/daemon.log" --log-level=notice \
  >/dev/null 2>&1 &
daemon_pid=$!

ready=0
for _ in $(seq 100); do
  if pactl info >/dev/null 2>&1; then ready=1; break; fi
  kill -0 "$daemon_pid" 2>/dev/null || break
  sleep 0.1
done
if [ "$ready" -ne 1 ]; then
  echo "the test sound server did not start; its log follows" >&2
  cat "$runtime/daemon.log" >&2 || true
  exit 1
fi

# A null sink renders in ~2 s blocks while nobody listens with low latency; this reader keeps
# it ticking in small periods, as a sound card would.
pacat --record --latency-msec=20 -d kr_speakers.monitor >/dev/null 2>&1 &
reader_pid=$!

set +e
"$@"
status=$?
set -e
exit "$status"
