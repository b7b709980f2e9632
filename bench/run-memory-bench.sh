#!/usr/bin/env bash
# Growth and small pages: peak memory and time of every kind of run at two
# sizes of a site of pages of about 2 KB, on the memory file system.
#
# For each size the script generates a site (kartownik-gen-corpus --page-size
# 2048, 20 blocks, 11 macro pairs, 4 list files and a list of lists naming
# them) and runs, in turn and several times, each timed from outside as the
# whole process with its peak memory from GNU time (/usr/bin/time -f %M):
#
#   fresh      every page removed first, then build --no-sync site.tls
#   fresh floor  the same removal, then kartownik-io-floor --rename (a
#              temporary file and a rename for each page)
#   rewrite    build --no-sync over the pages of the last build, with the
#              site's template and a copy of it with another title in turn
#              (site.tls, then site-b.tls), so that every page's bytes change
#   floor      kartownik-io-floor (each page written over in place)
#   changed    build --no-sync --changed-only site.tls, everything up to date
#   lists      build --no-sync lists.tls (the list of lists), over its pages
#
# all with the same number of threads. It prints, for each size and kind, the
# median time and peak memory, the build over its floor taken round by round
# (fresh against the fresh floor, rewrite against the floor), and the time of
# the larger size over that of the smaller.
#
# Usage: bench/run-memory-bench.sh [options]
#   --build DIR     build folder with the programs (default: build, or $KARTOWNIK_BUILD_DIR)
#   --sizes "A B"   pages of the two sites (default "100000 1000000"; the
#                   larger takes about 8 GB of the memory file system while it
#                   is built, and the script keeps one site at a time)
#   --runs N        timed rounds per size (default 3), after one warm-up round
#   --jobs N        threads (default: nproc)
#   --shm-dir DIR   where the site goes (default /dev/shm/kartownik-memory-bench)
#   --dir DIR       the site in DIR on any file system (when the memory file
#                   system has no room for the larger site); the table names it
#   --keep          keep the last site
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=${KARTOWNIK_BUILD_DIR:-$top/build}
sizes="100000 1000000"
runs=3
jobs=$(nproc)
site=/dev/shm/kartownik-memory-bench
keep=0
any_fs=0
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --shm-dir) site=$2; shift 2 ;;
    --dir) site=$2; any_fs=1; shift 2 ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown option: $1 (see --help)" >&2; exit 64 ;;
  esac
done

. "$top/bench/bench_lib.sh"
bench_programs
fs=$(stat -f -c %T "$(dirname "$site")" 2>/dev/null || echo unknown)
if [ "$any_fs" = 0 ] && [ "$fs" != tmpfs ]; then
  echo "$(dirname "$site") is not a memory file system; give one with --shm-dir" >&2
  exit 1
fi

work=$(mktemp -d)
cleanup() {
  rm -rf "$work"
  [ "$keep" = 1 ] || rm -rf "$site"
}
trap cleanup EXIT

# Runs a command in the site and prints "MICROSECONDS PEAK_KIB".
timed() { bench_timed "$site" "$@"; }

remove_pages() { find "$site/pages" -name '*.html' -delete; }

run_named() {
  case "$1" in
    fresh) remove_pages; timed "$cli" build --quiet --no-sync --jobs "$jobs" site.tls ;;
    freshfloor) remove_pages; timed "$floor" --rename --jobs "$jobs" site.tls ;;
    rewrite) rewrites=$((rewrites + 1))
             timed "$cli" build --quiet --no-sync --jobs "$jobs" "$([ $((rewrites % 2)) = 1 ] && echo site-b.tls || echo site.tls)" ;;
    floor) timed "$floor" --jobs "$jobs" site.tls ;;
    changed) timed "$cli" build --quiet --no-sync --changed-only --jobs "$jobs" site.tls ;;
    lists) timed "$cli" build --quiet --no-sync --jobs "$jobs" lists.tls ;;
  esac
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
fig() { [ -s "$work/$1" ] && median <"$work/$1" || echo "n/a"; }

# The floors come before the builds whose ratio they give; the site's pages
# are the build's when the changed-only run comes.
order=(freshfloor fresh floor rewrite changed lists)
for n in $sizes; do
  rm -rf "$site"
  echo "Generating $n pages in $site ..." >&2
  "$gen" --seed 1 --pages "$n" --blocks 20 --page-size 2048 --macro-pairs 11 --lists 4 "$site"
  # The second template: the first line of site.tls names the template.
  template=$(head -n 1 "$site/site.tls" | tr -d '\r' | sed 's/^-//')
  sed 's|<title>\([^<]*\)</title>|<title>\1 (b)</title>|' "$site/$template" >"$site/site-b.twz"
  sed '1s|^-[^\r]*|-site-b.twz|' "$site/site.tls" >"$site/site-b.tls"
  cmp -s "$site/$template" "$site/site-b.twz" && { echo "no title to change in $site/$template" >&2; exit 1; }
  rewrites=0
  echo "Timing $n pages ($runs rounds after a warm-up, $jobs threads) ..." >&2
  for what in "${order[@]}"; do run_named "$what" >/dev/null; done
  for ((r = 0; r < runs; r++)); do
    for what in "${order[@]}"; do
      run_named "$what" >"$work/last"
      read -r us kib <"$work/last"
      echo "$us" >>"$work/$n.$what.us"
      echo "$kib" >>"$work/$n.$what.kib"
    done
    pair() { paste "$work/$n.$1.us" "$work/$n.$2.us" | tail -n 1 | awk '{ print $2 / $1 }' >>"$work/$n.$3"; }
    pair freshfloor fresh ratio.fresh
    pair floor rewrite ratio.rewrite
  done
done

echo
echo "Pages of about $(stat -c %s "$site/pages/000/000001.html") bytes, file system $fs, $jobs threads, --no-sync; $runs rounds, medians."
echo
echo "| pages | run | time, s | peak memory, MiB | × its floor |"
echo "|---|---|---|---|---|"
for n in $sizes; do
  for what in fresh freshfloor rewrite floor changed lists; do
    case "$what" in
      fresh) name="fresh build"; r=ratio.fresh ;;
      freshfloor) name="fresh floor (--rename)"; r="" ;;
      rewrite) name="rewrite"; r=ratio.rewrite ;;
      floor) name="floor (in place)"; r="" ;;
      changed) name="--changed-only, up to date"; r="" ;;
      lists) name="list of lists, rewrite"; r="" ;;
    esac
    t=$(fig "$n.$what.us"); k=$(fig "$n.$what.kib")
    x=$([ -n "$r" ] && awk -v m="$(fig "$n.$r")" 'BEGIN { printf "%.2f", m }' || echo "")
    echo "| $n | $name | $(awk -v m="$t" 'BEGIN { printf "%.2f", m / 1e6 }') | $(awk -v m="$k" 'BEGIN { printf "%.1f", m / 1024 }') | $x |"
  done
done
set -- $sizes
if [ $# -eq 2 ]; then
  echo
  echo "| run | $2 pages over $1 (time) |"
  echo "|---|---|"
  for what in fresh rewrite changed lists; do
    echo "| $what | $(awk -v a="$(fig "$2.$what.us")" -v b="$(fig "$1.$what.us")" 'BEGIN { printf "%.2f", a / b }') |"
  done
fi
