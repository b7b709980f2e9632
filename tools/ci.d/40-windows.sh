#!/usr/bin/env bash
# The Windows build: the windows preset (MinGW-w64, statically linked) into
# build-win/, then its tests under Wine: the core suite (kartownik_tests.exe)
# and the command-line tests against kartownik-cli.exe, in a scratch Wine
# prefix made by the first test (see tests/windows/). Any failure fails CI.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
# serve's server: Debian's source of cpp-httplib, with its patches.
tools/debian-source.sh cpp-httplib build-win/deps >/dev/null
# The Win32 window (kartownik.exe) must be built, the Windows-only source of
# the Qt window compiled, and serve built in.
cmake --preset windows "-DKARTOWNIK_REQUIRE_PARTS=windows;windows-window-source;window;windows-serve" >/dev/null
cmake --build --preset windows
ctest --preset windows
