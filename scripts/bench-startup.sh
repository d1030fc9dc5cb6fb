#!/usr/bin/env bash
# Start-up time of the program beside pavucontrol: exec to splash and exec to main window, the
# median of 10 runs each, on a virtual X display with the project's test sound server.
# Usage: scripts/bench-startup.sh [build-dir] [runs]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
runs=${2:-10}

if [ -z "${KR_IN_XVFB:-}" ]; then
  export KR_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$here/with-test-sound-server.sh" "$0" "$build" "$runs"
fi

home=$(mktemp -d "${TMPDIR:-/tmp}/kr-bench-startup.XXXXXX")
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache
export QT_QPA_PLATFORM=xcb

"$build/bench/kr_startup_bench" "$runs" "$build/bin/KelvraRecord"
if command -v pavucontrol >/dev/null; then
  "$build/bench/kr_startup_bench" "$runs" pavucontrol
else
  echo "pavucontrol is not installed: no comparison"
fi
