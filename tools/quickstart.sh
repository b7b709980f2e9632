#!/usr/bin/env bash
# Installs what building and running the programs needs (the lists of
# tools/deps/ marked "#: quick-start"), builds the programs, and builds the
# bundled example site with kartownik-cli, printing where the pages went.
# The tests' libraries and tools come with tools/run-tests.sh.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${KARTOWNIK_BUILD_DIR:-$top/build}
"$top/tools/setup.sh" --quick-start
# A first configure builds the programs alone; a build the test command has
# configured already keeps its tests.
args=()
[ -f "$build/CMakeCache.txt" ] || args=(-DBUILD_TESTING=OFF -DKARTOWNIK_BUILD_BENCH=OFF)
"$top/tools/build.sh" "${args[@]}"
cli="$build/cli/kartownik-cli"
cd "$top/examples/site"
status=0
KARTOWNIK_ETC="$top/examples/etc" "$cli" build strona.tls || status=$?
echo "Strony przykładowego serwisu (kod wyjścia $status):"
for page in *.html; do
  [ -e "$page" ] && echo "  $top/examples/site/$page"
done
echo "Okno programu: $build/ui/kartownik; testy: tools/run-tests.sh"
exit "$status"
