#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
cd "${BRACKWELL_BUILD_DIR:-$top/build}"
ctest --output-on-failure -j 2 --timeout 600 "$@"
