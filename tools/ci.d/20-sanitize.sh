#!/usr/bin/env bash
# The whole test suite again, built with AddressSanitizer and UBSan in
# build-asan/ (the window's tests too when they are built, on the offscreen
# platform).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${KARTOWNIK_ASAN_BUILD_DIR:-$top/build-asan}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKARTOWNIK_SANITIZE=ON \
  -DKARTOWNIK_BUILD_BENCH=OFF "-DKARTOWNIK_REQUIRE_PARTS=vector-loops;window;window-tests" >/dev/null
cmake --build "$build"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc 2>/dev/null || echo 2)
(cd "$build" && ctest --output-on-failure -j "$jobs")
