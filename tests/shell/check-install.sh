#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks that the program, its desktop entry and its
# icons land where the desktop's menu finds them.
# Usage: check-install.sh <build folder> <program folder of the build>
set -euo pipefail
build=$1
built_program_folder=$2
prefix=$(mktemp -d "${TMPDIR:-/tmp}/kr-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" > /dev/null

fail() { echo "$*"; exit 1; }
[ -x "$prefix/bin/KelvraRecord" ] || fail "the program is not installed"
# The program's folder holds the program and every library the build put beside it.
program_folder=$(dirname "$(readlink -f "$prefix/bin/KelvraRecord")")
[ "$program_folder" != "$prefix/bin" ] || fail "the program is not in a folder of its own"
for library in "$built_program_folder"/lib*.so; do
  [ -e "$library" ] || continue
  [ -f "$program_folder/$(basename "$library")" ] || fail "$(basename "$library") is not beside the program"
done
unit="$prefix/lib/systemd/user/kelvrarecord-scheduler.service"
[ -f "$unit" ] || fail "no systemd user unit for the scheduler"
grep -qxF "ExecStart=$prefix/bin/KelvraRecord --headless" "$unit" || fail "the scheduler unit does not start the installed program"
entry="$prefix/share/applications/kelvrarecord.desktop"
[ -f "$entry" ] || fail "no desktop entry"
for line in "[Desktop Entry]" "Type=Application" "Exec=KelvraRecord" "Icon=kelvrarecord" "Terminal=false"; do
  grep -qxF "$line" "$entry" || fail "the desktop entry lacks: $line"
done
grep -qx "Categories=.*Audio;.*" "$entry" || fail "the desktop entry is not in the audio category"
for size in 16 22 24 32 48 64 128 256; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/kelvrarecord.png"
  [ -f "$icon" ] || fail "no ${size}x${size} icon"
  [ "$(identify -format '%wx%h' "$icon")" = "${size}x${size}" ] || fail "the ${size}x${size} icon has another size"
done
echo "installed into $prefix"
