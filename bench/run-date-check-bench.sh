#!/usr/bin/env bash
# The date check's cost: a build that finds every page up to date.
#
# Generates a site (10,000 pages by default) on disk under the build folder,
# builds it once under DATA=ROZNA (which writes the record of times), and
# then times, each against the other pair by pair (bench_paired),
# `kartownik-cli build --quiet site.tls` under DATA=ROZNA and under
# DATA=NOWSZA when nothing has changed, and the full build (--all) for scale.
# Prints the medians and the paired ratios, and the size of the record.
#
# Usage: bench/run-date-check-bench.sh [--build DIR] [--pages N] [--runs N] [--jobs N] [--keep]
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=${KARTOWNIK_BUILD_DIR:-$top/build}
pages=10000
runs=9
jobs=1
keep=0
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --pages) pages=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown option: $1 (see --help)" >&2; exit 64 ;;
  esac
done

cli=$build/cli/kartownik-cli
gen=$build/bench/kartownik-gen-corpus
for p in "$cli" "$gen"; do
  [ -x "$p" ] || { echo "missing $p: build the project first (cmake --build $build)" >&2; exit 1; }
done
. "$top/bench/bench_lib.sh"

site=$build/bench-date-check-site
[ "$keep" = 1 ] || trap 'rm -rf "$site"' EXIT
rm -rf "$site"
"$gen" --seed 1 --pages "$pages" --blocks 20 --page-size 18432 --macro-pairs 11 "$site" >/dev/null
cd "$site"
export KARTOWNIK_ETC=$site/etc

# Each mode has its own settings file, so the two commands can alternate.
for mode in ROZNA NOWSZA; do
  mkdir -p "$site/etc-$mode"
  cp "$site/etc/default.makro" "$site/etc-$mode/"
  KARTOWNIK_ETC=$site/etc-$mode "$cli" settings set DATA=$mode
done
# Inputs written just now are too new to be trusted by ROZNA's record (file
# times are coarse): the site is made an hour old.
find "$site" -type f -exec touch -d "@$(( $(date +%s) - 3600 ))" {} +
KARTOWNIK_ETC=$site/etc-ROZNA "$cli" build --quiet --jobs "$jobs" site.tls
summary=$(KARTOWNIK_ETC=$site/etc-ROZNA "$cli" build --jobs "$jobs" site.tls 2>&1 >/dev/null)
case "$summary" in
  "Zapisano stron: 0, aktualnych: $pages,"*) ;;
  *) echo "the second ROZNA build is not all up to date: $summary" >&2; exit 1 ;;
esac

echo "== $pages pages up to date: DATA=ROZNA (A) against DATA=NOWSZA (B), --jobs $jobs"
bench_paired "$runs" \
  "env KARTOWNIK_ETC=$site/etc-ROZNA $cli build --quiet --jobs $jobs site.tls" \
  "env KARTOWNIK_ETC=$site/etc-NOWSZA $cli build --quiet --jobs $jobs site.tls"
echo "== for scale: DATA=NOWSZA, all up to date (A) against a full build, --all --no-sync (B)"
bench_paired "$runs" \
  "env KARTOWNIK_ETC=$site/etc-NOWSZA $cli build --quiet --jobs $jobs site.tls" \
  "env KARTOWNIK_ETC=$site/etc-NOWSZA $cli build --quiet --all --no-sync --jobs $jobs site.tls"
echo "== the record: $(find "$site/etc-ROZNA/czasy" -type f | wc -l) file(s), $(du -sb "$site/etc-ROZNA/czasy" | cut -f1) bytes"
