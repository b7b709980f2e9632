#!/usr/bin/env bash
# Whole-build benchmark: kartownik-cli build against the bare I/O floor.
#
# Generates a site (10,000 pages of about 18 KB from 20 blocks, 11 macro
# pairs) on disk under the build folder and on a memory file system
# (/dev/shm), then times, in turn and several times, the floor program
# (kartownik-io-floor: reads every data file, writes a page of the same size,
# parses nothing) and `kartownik-cli build --quiet site.tls`. Prints medians,
# the ratio build / floor taken pair by pair within each round, and the peak
# memory (GNU time's maximum resident set size). A second row holds the build
# against the floor with --rename, which replaces every page through a
# temporary file and a rename, as a safe replacement does at the least: on
# ext4 a rename over an existing file costs several times a write in place. When the build has
# --changed-only, a rebuild right after a full build (nothing changed) is
# timed too, as a share of the full build. When it has --no-sync, that mode is
# timed against the floor, and the default (durable) build with all cores
# against the durable floor (kartownik-io-floor --rename --sync: each page
# forced to the device before its rename); the cost of syncing is the durable
# build's share over --no-sync, both with all cores. The durable build with
# one thread is also timed against the durable floor that syncs once
# (--rename --sync-once: every temporary file written, one syncfs, the
# renames, one sync of each folder). Before timing, the pages of
# --jobs 1 are compared byte for byte with those of every other mode timed.
#
# Usage: bench/run-build-bench.sh [options]
#   --build DIR     build folder with the programs (default: build, or $KARTOWNIK_BUILD_DIR)
#   --runs N        timed rounds per place (default 5), after one warm-up round
#   --pages N       pages of the site (default 10000)
#   --small         pages of about 2 KB instead of 18 KB, where the per-page
#                   costs (spares, listings, names kept for the run) show
#   --jobs N        threads for the "all cores" column (default: nproc)
#   --growth        also time 100,000 pages against 10,000 (takes minutes and
#                   about 4 GB on the memory file system, or on disk without one)
#   --disk-only     skip the memory file system
#   --drop-caches   drop the page cache before every timed run (root only):
#                   the disk figures then include reading the files from the device
#   --keep          keep the generated sites
#   --shm-dir DIR   the site on the memory file system (default
#                   /dev/shm/kartownik-bench-site; give another when several
#                   runs share the machine)
#   --build-option WORD  tick option WORD in every timed build (repeatable), e.g.
#                   UTF8 to time UTF-8 pages against the site's own options
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=${KARTOWNIK_BUILD_DIR:-$top/build}
runs=5
pages=10000
page_size=18432
jobs=$(nproc)
growth=0
memory=1
drop=0
keep=0
shm_dir=/dev/shm/kartownik-bench-site
build_opts=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --pages) pages=$2; shift 2 ;;
    --small) page_size=2048; shift ;;
    --jobs) jobs=$2; shift 2 ;;
    --growth) growth=1; shift ;;
    --disk-only) memory=0; shift ;;
    --drop-caches) drop=1; shift ;;
    --keep) keep=1; shift ;;
    --shm-dir) shm_dir=$2; shift 2 ;;
    --build-option) build_opts+=(--option "$2"); shift 2 ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown option: $1 (see --help)" >&2; exit 64 ;;
  esac
done

. "$top/bench/bench_lib.sh"
bench_programs

# Pass --jobs only to a build that knows it; one thread then means --jobs 1.
cli_jobs=0
if "$cli" build --help 2>&1 | grep -q -- '--jobs'; then cli_jobs=1; fi
cli_changed=0
if "$cli" build --help 2>&1 | grep -q -- '--changed-only'; then cli_changed=1; fi
cli_nosync=0
if "$cli" build --help 2>&1 | grep -q -- '--no-sync'; then cli_nosync=1; fi

work=$(mktemp -d)
places=()
cleanup() {
  rm -rf "$work"
  if [ "$keep" = 0 ]; then
    for d in "${places[@]}"; do rm -rf "$d"; done
  fi
}
trap cleanup EXIT

# Generates a site of $2 pages into $1 (unless one of that size is there).
make_site() {
  local dir=$1 n=$2
  if [ -f "$dir/.pages" ] && [ "$(cat "$dir/.pages")" = "$n $page_size" ]; then return; fi
  rm -rf "$dir"
  "$gen" --seed 1 --pages "$n" --blocks 20 --page-size "$page_size" --macro-pairs 11 "$dir"
  echo "$n $page_size" >"$dir/.pages"
}

# Runs a command in site $1 and prints "MICROSECONDS PEAK_KIB".
timed() {
  local dir=$1
  shift
  sync
  if [ "$drop" = 1 ]; then echo 3 >/proc/sys/vm/drop_caches; fi
  bench_timed "$dir" "$@"
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The commands of one round, by name.
run_named() {
  local dir=$1 what=$2
  case "$what" in
    floor1) timed "$dir" "$floor" site.tls ;;
    floorN) timed "$dir" "$floor" --jobs "$jobs" site.tls ;;
    floor1r) timed "$dir" "$floor" --rename site.tls ;;
    floorNr) timed "$dir" "$floor" --rename --jobs "$jobs" site.tls ;;
    floorNs) timed "$dir" "$floor" --rename --sync --jobs "$jobs" site.tls ;;
    floor1o) timed "$dir" "$floor" --rename --sync-once site.tls ;;
    build1q) timed "$dir" "$cli" build --quiet --no-sync --jobs 1 "${build_opts[@]}" site.tls ;;
    buildNq) timed "$dir" "$cli" build --quiet --no-sync --jobs "$jobs" "${build_opts[@]}" site.tls ;;
    build1) if [ "$cli_jobs" = 1 ]; then timed "$dir" "$cli" build --quiet --jobs 1 "${build_opts[@]}" site.tls
            else timed "$dir" "$cli" build --quiet "${build_opts[@]}" site.tls; fi ;;
    buildN) timed "$dir" "$cli" build --quiet --jobs "$jobs" "${build_opts[@]}" site.tls ;;
    changed1) timed "$dir" "$cli" build --quiet --jobs 1 --changed-only "${build_opts[@]}" site.tls ;;
  esac
}

# A digest of every page of site $1, with its name.
page_digest() {
  (cd "$1" && find pages -name '*.html' -print0 | sort -z | xargs -0 md5sum | md5sum)
}

# The pages of --jobs 1 against those of the other modes timed in site $1.
compare_pages() {
  local dir=$1 what want got
  run_named "$dir" build1 >/dev/null
  want=$(page_digest "$dir")
  local others=()
  [ "$cli_jobs" = 1 ] && others+=(buildN)
  [ "$cli_nosync" = 1 ] && others+=(build1q buildNq)
  for what in "${others[@]}"; do
    run_named "$dir" "$what" >/dev/null
    got=$(page_digest "$dir")
    if [ "$got" != "$want" ]; then
      echo "the pages of $what differ from those of --jobs 1 in $dir" >&2
      exit 1
    fi
  done
  echo "pages of ${others[*]:-no other mode} equal those of --jobs 1 in $dir" >&2
}

# Times the rounds in site $1 and leaves the figures in $work/$2.*.
measure() {
  local dir=$1 tag=$2 r what
  compare_pages "$dir"
  # The builds come last, so that the pages left are the build's; right after
  # a full build nothing has changed.
  local order=(floor1 floor1r)
  [ "$cli_jobs" = 1 ] && order+=(floorN floorNr)
  [ "$cli_jobs" = 1 ] && [ "$cli_nosync" = 1 ] && order+=(floorNs floor1o build1q buildNq)
  order+=(build1)
  [ "$cli_jobs" = 1 ] && order+=(buildN)
  [ "$cli_jobs" = 1 ] && [ "$cli_changed" = 1 ] && order+=(changed1)
  for what in "${order[@]}"; do run_named "$dir" "$what" >/dev/null; done  # warm-up
  for ((r = 0; r < runs; r++)); do
    for what in "${order[@]}"; do
      run_named "$dir" "$what" >"$work/last"
      read -r us kib <"$work/last"
      echo "$us" >>"$work/$tag.$what.us"
      echo "$kib" >>"$work/$tag.$what.kib"
    done
    pair() { paste "$work/$tag.$1.us" "$work/$tag.$2.us" | tail -n 1 | awk '{ print $2 / $1 }' >>"$work/$tag.$3"; }
    pair floor1 build1 ratio1
    pair floor1r build1 ratio1r
    if [ "$cli_jobs" = 1 ]; then
      pair floorN buildN ratioN
      pair floorNr buildN ratioNr
    fi
    if [ -f "$work/$tag.floorNs.us" ]; then
      pair floor1 build1q ratio1q
      pair floorN buildNq ratioNq
      pair floorNs buildN ratioNs
      pair floor1o build1 ratio1o
      pair buildNq buildN ratioNd
    fi
    if [ -f "$work/$tag.changed1.us" ]; then pair build1 changed1 ratioC; fi
  done
}

fig() { [ -f "$work/$1" ] && median <"$work/$1" || echo "n/a"; }
per_page() { local m; m=$(fig "$1"); [ "$m" = n/a ] && echo n/a || awk -v m="$m" -v n="$2" 'BEGIN { printf "%.1f", m / n }'; }
ratio() { local m; m=$(fig "$1"); [ "$m" = n/a ] && echo n/a || awk -v m="$m" 'BEGIN { printf "%.2f", m }'; }
mib() { local m; m=$(fig "$1"); [ "$m" = n/a ] && echo n/a || awk -v m="$m" 'BEGIN { printf "%.1f MiB", m / 1024 }'; }

disk=$build/bench-site
places+=("$disk")
shm=""
if [ "$memory" = 1 ]; then
  if [ -d /dev/shm ] && [ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ]; then
    shm=$shm_dir
    places+=("$shm")
  else
    echo "no memory file system at /dev/shm: disk only" >&2
  fi
fi

echo "Generating $pages pages ..." >&2
make_site "$disk" "$pages"
[ -n "$shm" ] && make_site "$shm" "$pages"

echo "Timing on disk ($(stat -f -c %T "$disk"), $disk) ..." >&2
measure "$disk" disk
if [ -n "$shm" ]; then
  echo "Timing on the memory file system ($shm) ..." >&2
  measure "$shm" shm
fi

page_bytes=$(stat -c %s "$disk/pages/000/000001.html")
echo
echo "Site: $pages pages, 20 blocks a page, 11 macro pairs, a page of $page_bytes bytes; $runs rounds, medians."
[ ${#build_opts[@]} -gt 0 ] && echo "Builds with: ${build_opts[*]}"
[ "$cli_jobs" = 1 ] || echo "(kartownik-cli build has no --jobs yet: the all-cores column is n/a)"
echo
echo "| tool | disk, 1 thread, × floor | disk, all cores ($jobs), × mt floor | memory fs, 1 thread, × floor | memory fs, all cores, × mt floor | peak memory |"
echo "|---|---|---|---|---|---|"
echo "| kartownik-cli build | $(ratio disk.ratio1) | $(ratio disk.ratioN) | $(ratio shm.ratio1) | $(ratio shm.ratioN) | $(mib disk.build1.kib) |"
echo "| the same against the floor with --rename | $(ratio disk.ratio1r) | $(ratio disk.ratioNr) | $(ratio shm.ratio1r) | $(ratio shm.ratioNr) | |"
if [ "$cli_nosync" = 1 ] && [ "$cli_jobs" = 1 ]; then
  echo "| kartownik-cli build --no-sync | $(ratio disk.ratio1q) | $(ratio disk.ratioNq) | $(ratio shm.ratio1q) | $(ratio shm.ratioNq) | $(mib disk.build1q.kib) |"
  echo "| build (durable) against the durable floor | | $(ratio disk.ratioNs) | | $(ratio shm.ratioNs) | |"
  echo "| build (durable), 1 thread, against the floor that syncs once (--sync-once) | $(ratio disk.ratio1o) | | $(ratio shm.ratio1o) | | |"
  echo "| build (durable) against build --no-sync | | $(ratio disk.ratioNd) | | $(ratio shm.ratioNd) | |"
fi
echo
echo "| run | disk µs/page | memory fs µs/page | peak memory (disk) |"
echo "|---|---|---|---|"
echo "| floor, 1 thread | $(per_page disk.floor1.us "$pages") | $(per_page shm.floor1.us "$pages") | $(mib disk.floor1.kib) |"
echo "| floor --rename, 1 thread | $(per_page disk.floor1r.us "$pages") | $(per_page shm.floor1r.us "$pages") | $(mib disk.floor1r.kib) |"
echo "| build, 1 thread | $(per_page disk.build1.us "$pages") | $(per_page shm.build1.us "$pages") | $(mib disk.build1.kib) |"
if [ "$cli_jobs" = 1 ]; then
  echo "| floor, $jobs threads | $(per_page disk.floorN.us "$pages") | $(per_page shm.floorN.us "$pages") | $(mib disk.floorN.kib) |"
  echo "| floor --rename, $jobs threads | $(per_page disk.floorNr.us "$pages") | $(per_page shm.floorNr.us "$pages") | $(mib disk.floorNr.kib) |"
  echo "| build, $jobs threads | $(per_page disk.buildN.us "$pages") | $(per_page shm.buildN.us "$pages") | $(mib disk.buildN.kib) |"
fi
if [ "$cli_nosync" = 1 ] && [ "$cli_jobs" = 1 ]; then
  echo "| durable floor (--rename --sync), $jobs threads | $(per_page disk.floorNs.us "$pages") | $(per_page shm.floorNs.us "$pages") | $(mib disk.floorNs.kib) |"
  echo "| build --no-sync, 1 thread | $(per_page disk.build1q.us "$pages") | $(per_page shm.build1q.us "$pages") | $(mib disk.build1q.kib) |"
  echo "| build --no-sync, $jobs threads | $(per_page disk.buildNq.us "$pages") | $(per_page shm.buildNq.us "$pages") | $(mib disk.buildNq.kib) |"
fi

if [ "$cli_jobs" = 1 ] && [ "$cli_nosync" = 1 ]; then
  echo
  echo "| all cores ($jobs) | disk µs/page | memory fs µs/page |"
  echo "|---|---|---|"
  echo "| build --no-sync | $(per_page disk.buildNq.us "$pages") | $(per_page shm.buildNq.us "$pages") |"
  echo "| build (synced) | $(per_page disk.buildN.us "$pages") | $(per_page shm.buildN.us "$pages") |"
  over() { local m; m=$(fig "$1"); [ "$m" = n/a ] && echo n/a || awk -v m="$m" 'BEGIN { printf "%+.1f %%", (m - 1) * 100 }'; }
  echo "| cost of syncing (budget: at most +25 %) | $(over disk.ratioNd) | $(over shm.ratioNd) |"
fi

if [ "$cli_jobs" = 1 ] && [ "$cli_changed" = 1 ]; then
  echo
  echo "| rebuild with --changed-only, nothing changed, 1 thread | disk | memory fs |"
  echo "|---|---|---|"
  echo "| µs/page | $(per_page disk.changed1.us "$pages") | $(per_page shm.changed1.us "$pages") |"
  pct() { local m; m=$(fig "$1"); [ "$m" = n/a ] && echo n/a || awk -v m="$m" 'BEGIN { printf "%.1f %%", m * 100 }'; }
  echo "| of a full build (target < 5 %) | $(pct disk.ratioC) | $(pct shm.ratioC) |"
fi

if [ "$growth" = 1 ]; then
  big_pages=$((pages * 10))
  if [ -n "$shm" ]; then
    big=$shm-big small=$shm where="memory fs"
  else
    big=$build/bench-site-big small=$disk where=disk
  fi
  places+=("$big")
  echo >&2
  echo "Generating $big_pages pages for the growth ratio ..." >&2
  make_site "$big" "$big_pages"
  echo "Timing $big_pages pages against $pages ..." >&2
  run_named "$big" build1 >/dev/null  # warm-up
  for ((r = 0; r < runs; r++)); do
    for what in floor1 build1; do
      run_named "$small" "$what" >"$work/last"
      read -r us kib <"$work/last"
      echo "$us" >>"$work/small.$what.us"
      run_named "$big" "$what" >"$work/last"
      read -r us kib <"$work/last"
      echo "$us" >>"$work/big.$what.us"
      echo "$kib" >>"$work/big.$what.kib"
    done
  done
  g() { awk -v a="$(fig "big.$1.us")" -v b="$(fig "small.$1.us")" 'BEGIN { printf "%.2f", a / b }'; }
  echo
  echo "| growth, $where | $pages pages, s | $big_pages pages, s | ratio (target ≤ 10.5) | peak memory ($big_pages) |"
  echo "|---|---|---|---|---|"
  for what in build1 floor1; do
    name=$([ "$what" = build1 ] && echo "build, 1 thread" || echo "floor, 1 thread")
    echo "| $name | $(awk -v m="$(fig "small.$what.us")" 'BEGIN { printf "%.2f", m / 1e6 }') |" \
         "$(awk -v m="$(fig "big.$what.us")" 'BEGIN { printf "%.2f", m / 1e6 }') | $(g "$what") | $(mib "big.$what.kib") |"
  done
fi
