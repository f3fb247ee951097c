#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (the install test also builds the Debian
# package and checks it).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
# What only the tests need: GoogleTest and Google Benchmark, the servers the transfer tests run on
# 127.0.0.1, and the tools that build and check the Debian package and the desktop files.
"$top/scripts/setup.sh" libgtest-dev libgmock-dev libbenchmark-dev openssh-server openssh-client python3 \
  python3-pyftpdlib dpkg-dev file desktop-file-utils appstream man-db
# Warnings are errors here only: the tests hold the code to zero warnings, while a user's build
# (build.sh, run.sh) goes on past whatever a newer compiler finds.
BRACKWELL_CMAKE_ARGS="-DBRACKWELL_TESTS=ON -DBRACKWELL_BENCH=ON -DBRACKWELL_WERROR=ON" "$top/scripts/build.sh"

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
