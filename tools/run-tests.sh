#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite: ctest, then every step in
# tools/ci.d/ in order (sanitizer build, fuzzing runs, ...).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup.sh"
"$top/tools/build.sh"
jobs=$(nproc 2>/dev/null || echo 2)
(cd "${KARTOWNIK_BUILD_DIR:-$top/build}" && ctest --output-on-failure -j "$jobs")
for step in "$top"/tools/ci.d/*.sh; do
  [ -e "$step" ] || continue
  echo "== $(basename "$step")"
  bash "$step"
done
