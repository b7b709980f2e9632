#!/usr/bin/env bash
# Takes PNG screenshots of the desktop program under Xvfb: the main window
# (main.png), the window after More (more.png), the settings dialog
# (settings.png) and the About box (about.png), into the folder given.
# Usage: tools/screenshots.sh FOLDER   (builds first when the program is missing)
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 FOLDER" >&2; exit 2; }
top=$(cd "$(dirname "$0")/.." && pwd)
build=${KARTOWNIK_BUILD_DIR:-$top/build}
program=$build/ui/kartownik
[ -x "$program" ] || "$top/tools/build.sh"
mkdir -p "$1"
out=$(cd "$1" && pwd)
# A settings folder of its own, so that the pictures show the defaults and
# the user's settings stay untouched; no activation file is written either.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
KARTOWNIK_ETC=$scratch/etc XDG_DATA_HOME=$scratch/data KARTOWNIK_SCREENSHOT_DIR=$out \
  xvfb-run -a -s "-screen 0 1024x768x24" "$program"
ls "$out"/main.png "$out"/more.png "$out"/settings.png "$out"/about.png >/dev/null
echo "Screenshots in $out"
