#!/usr/bin/env bash
# Makes the scratch Wine prefix $WINEPREFIX afresh and waits until it is ready.
set -euo pipefail
wine=$1
: "${WINEPREFIX:?}"
wineserver="$(dirname "$wine")/wineserver"
"$wineserver" -k 2>/dev/null || true
rm -rf "$WINEPREFIX"
"$wine" wineboot --init >/dev/null 2>&1
"$wineserver" -w
test -d "$WINEPREFIX/drive_c/windows"
echo "Wine prefix ready: $("$wine" --version 2>/dev/null || echo wine)"
