#!/usr/bin/env bash
# Takes PNG screenshots of the Windows window, kartownik.exe, under Wine and
# Xvfb, into the folder given: the main window (windows-main.png), with a
# list loaded (windows-list.png), after More (windows-more.png), the settings
# dialog (windows-settings.png) and the About box (windows-about.png). The
# pictures in the README are made so: tools/windows-screenshots.sh docs/screenshots
# They are taken by the window's tests (tests/windows/window_windows_test.sh),
# which must pass. Builds the windows preset first.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 FOLDER" >&2; exit 2; }
top=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
out=$(cd "$1" && pwd)
cd "$top"
cmake --preset windows >/dev/null
cmake --build --preset windows >/dev/null
build=$top/build-win
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# As the tests run under ctest: a Polish locale of their own, no Mono or Gecko.
WINEPREFIX=$scratch/prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= \
  LOCPATH=$scratch/locale LC_ALL=pl_PL.UTF-8 \
  bash tests/windows/window_windows_test.sh /usr/lib/wine/wine64 \
  "$build/ui/win32/kartownik.exe" "$build/cli/kartownik-cli.exe" \
  "$build/tests/windows/window_probe.exe" "$top/examples" "$top/tests/windows" "$out"
ls "$out"/windows-*.png
