#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite: ctest, then every step in
# tools/ci.d/ in order (sanitizer build, fuzzing runs, ...).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup.sh"
"$top/tools/build.sh"
jobs=$(nproc 2>/dev/null || echo 2)
build=${KARTOWNIK_BUILD_DIR:-$top/build}
(cd "$build" && ctest --output-on-failure -j "$jobs")
total=$(cd "$build" && ctest -N | sed -n 's/^Total Tests: *//p')
steps=0
for step in "$top"/tools/ci.d/*.sh; do
  [ -e "$step" ] || continue
  echo "== $(basename "$step")"
  bash "$step"
  steps=$((steps + 1))
done
# Reached only when everything passed (the script stops at the first failure).
echo "steps: $steps passed, 0 failed"
echo "ctest: ${total:-0} passed, 0 failed"
