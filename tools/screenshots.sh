#!/usr/bin/env bash
# Takes PNG screenshots of the desktop program under Xvfb, into the folder
# given: the main window with a list and a template (main.png), the window
# after More (more.png), the window in the middle of a conversion (run.png),
# the settings dialog (settings.png) and the About box (about.png). The
# pictures in the README are made so: tools/screenshots.sh docs/screenshots
# Usage: tools/screenshots.sh FOLDER   (builds first when the test host is missing)
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 FOLDER" >&2; exit 2; }
top=$(cd "$(dirname "$0")/.." && pwd)
build=${KARTOWNIK_BUILD_DIR:-$top/build}
program=$build/tests/ui/kartownik-testhost
[ -x "$program" ] || "$top/tools/build.sh"
mkdir -p "$1"
out=$(cd "$1" && pwd)
# A settings folder of its own, so that the pictures show the defaults and
# the user's settings stay untouched.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/runtime"
export KARTOWNIK_ETC=$scratch/etc XDG_DATA_HOME=$scratch/data XDG_RUNTIME_DIR=$scratch/runtime \
  KARTOWNIK_SCREENSHOT_DIR=$out
shoot=(xvfb-run -a -s "-screen 0 1024x768x24" "$program")
# The file list shows full paths. Where the system lets a user have a mount
# namespace of their own, the site lies in /home/jan on an empty /home
# seen by the test host alone, so the pictures show a user's folder; else in
# a scratch folder, whose name the pictures then show.
if [ -d /home ] && unshare --user --map-root-user --mount true 2>/dev/null; then
  KARTOWNIK_SCREENSHOT_SITE=/home/jan unshare --user --map-root-user --mount \
    sh -c 'mount -t tmpfs -o size=16m tmpfs /home && exec "$@"' sh "${shoot[@]}"
else
  "${shoot[@]}"
fi
for shot in main more run settings about; do
  [ -s "$out/$shot.png" ] || { echo "$0: $shot.png missing" >&2; exit 1; }
done
echo "Screenshots in $out"
