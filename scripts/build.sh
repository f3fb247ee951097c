#!/usr/bin/env bash
# Configures (once) and builds Brackwell into build/ (or $BRACKWELL_BUILD_DIR); arguments go to
# cmake --build. BRACKWELL_CMAKE_ARGS holds configure options, which configure the build again.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BRACKWELL_BUILD_DIR:-$top/build}
read -r -a options <<<"${BRACKWELL_CMAKE_ARGS:-}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}"
elif [ ${#options[@]} -gt 0 ]; then
  cmake -S "$top" -B "$build" "${options[@]}"
fi
cmake --build "$build" -j "$(nproc)" "$@"
