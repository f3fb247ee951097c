#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh"

# Snort 2.9 and 2.3 judge saved policies (tests/snort); built once per machine, about ten
# minutes the first time. A failed build fails the run, after the other tests.
snort_failed=0
builder="$top/../shared/snort/build-snort.sh"
if [ -x "$builder" ]; then
  echo "Snort for the tests: $builder"
  if wrappers=$("$builder"); then
    BRACKWELL_SNORT_BIN=$(dirname "$(printf '%s\n' "$wrappers" | head -n 1)")
    export BRACKWELL_SNORT_BIN
  else
    echo "test.sh: building Snort failed; the Snort comparison is skipped" >&2
    snort_failed=1
  fi
else
  echo "test.sh: $builder not found; the Snort comparison is skipped" >&2
  snort_failed=1
fi

export QT_QPA_PLATFORM=offscreen
cd "${BRACKWELL_BUILD_DIR:-$top/build}"
ctest --output-on-failure -j 2 --timeout 600 "$@"
exit "$snort_failed"
