#!/usr/bin/env bash
# Installs what is missing, builds, and builds the bundled example site with
# kartownik-cli, printing where the pages went.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup.sh"
"$top/tools/build.sh"
cli="${KARTOWNIK_BUILD_DIR:-$top/build}/cli/kartownik-cli"
cd "$top/examples/site"
status=0
KARTOWNIK_ETC="$top/examples/etc" "$cli" build strona.tls || status=$?
echo "Strony przykładowego serwisu (kod wyjścia $status):"
for page in *.html; do
  [ -e "$page" ] && echo "  $top/examples/site/$page"
done
exit "$status"
