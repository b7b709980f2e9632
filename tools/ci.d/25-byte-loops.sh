#!/usr/bin/env bash
# The suite without the GUI again, built without Highway (KARTOWNIK_VECTOR_LOOPS
# OFF) into build-byte-loops/: the byte loops that processors Highway does not
# know, and systems without it, run instead of the vector ones. The main build
# checks the vector loops against these loops; this one checks the loops alone
# against everything else.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${KARTOWNIK_BYTE_LOOPS_BUILD_DIR:-$top/build-byte-loops}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKARTOWNIK_VECTOR_LOOPS=OFF \
  -DKARTOWNIK_BUILD_GUI=OFF -DKARTOWNIK_BUILD_BENCH=OFF >/dev/null
if grep -q KARTOWNIK_HAVE_HWY "$build/compile_commands.json"; then
  echo "$build is built with Highway: the byte loops would not be the ones tested" >&2
  exit 1
fi
cmake --build "$build"
jobs=$(nproc 2>/dev/null || echo 2)
(cd "$build" && ctest --output-on-failure -j "$jobs")
