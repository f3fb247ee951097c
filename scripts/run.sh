#!/usr/bin/env bash
# Installs what is missing, builds, and starts Brackwell (on a fresh settings folder it opens
# with the built-in "Official" example policy).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh"
exec "${BRACKWELL_BUILD_DIR:-$top/build}/src/brackwell" "$@"
