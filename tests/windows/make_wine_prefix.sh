#!/usr/bin/env bash
# Makes the scratch Wine prefix $WINEPREFIX afresh and waits until it is ready.
# The Polish locale is compiled into $LOCPATH first: with LC_ALL=pl_PL.UTF-8
# Wine gives the programs the ANSI code page 1250 of a Polish Windows, and
# file names with Polish letters reach the disk as UTF-8.
set -euo pipefail
wine=$1
: "${WINEPREFIX:?}" "${LOCPATH:?}" "${LC_ALL:?}"
if [ ! -e "$LOCPATH/$LC_ALL/LC_CTYPE" ]; then
  mkdir -p "$LOCPATH"
  LC_ALL=C localedef -i "${LC_ALL%%.*}" -f UTF-8 "$LOCPATH/$LC_ALL" ||
    test -e "$LOCPATH/$LC_ALL/LC_CTYPE"
fi
wineserver="$(dirname "$wine")/wineserver"
"$wineserver" -k 2>/dev/null || true
rm -rf "$WINEPREFIX"
"$wine" wineboot --init >/dev/null 2>&1
"$wineserver" -w
test -d "$WINEPREFIX/drive_c/windows"
echo "Wine prefix ready: $("$wine" --version 2>/dev/null || echo wine)"
