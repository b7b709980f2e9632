#!/usr/bin/env bash
# Configures and builds into build/ (or $KARTOWNIK_BUILD_DIR); the arguments
# go to the configure step. Prints which optional parts the build has.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${KARTOWNIK_BUILD_DIR:-$top/build}
mkdir -p "$build"
log=$build/configure.log
if ! cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
sed -n '/Optional parts of this build/,/^-- [^ ]/{/^--   /p;/Optional parts/p}' "$log"
cmake --build "$build"
