#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors, and runs the whole test
# suite against the private test sound server. Extra arguments go to ctest (e.g. -R engine).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -DKR_WERROR=ON
cmake --build build -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
scripts/with-test-sound-server.sh ctest --test-dir build --output-on-failure -j"$(( $(nproc) > 4 ? 4 : $(nproc) ))" "$@"
