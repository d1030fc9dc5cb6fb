#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build, run and test Kelvra Record.
# Safe to run again: apt-get only installs what is missing.
set -euo pipefail

packages=(
  # toolchain
  g++ cmake make pkg-config git
  # sound: PulseAudio client library, the private test server and its tools
  libpulse-dev pulseaudio pulseaudio-utils alsa-utils
  # codecs: FFmpeg (decoding, WMA encoding) and LAME (MP3)
  libavcodec-dev libavformat-dev libavutil-dev libswresample-dev
  libmp3lame-dev libmp3lame0 lame
  # archives (encoder installation from a dropped zip)
  libzip-dev
  # the program: Qt 6 Widgets
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
  # tests and peer tools that judge our files and windows
  libgtest-dev libgmock-dev sox ffmpeg xvfb xauth imagemagick valgrind procps psmisc
  tzdata
  x11-utils
  # the start-up benchmark: X11 headers for its probe, pavucontrol as the peer it is measured against
  libx11-dev pavucontrol
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
