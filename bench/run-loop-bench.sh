#!/usr/bin/env bash
# Edit-to-event latency of kartownik-cli serve: from the close of an edited
# data file to the server-sent event that tells the pages to reload.
#
# Generates a site (10,000 pages by default) on the memory file system (or in
# the build folder without one), builds it, starts `serve --no-sync --quiet
# --port 0` on it and listens to its event stream with curl. Then edits one
# data file after another (appends a byte, which closes the file), each time
# taking the time right after the close and when the event's line arrives;
# before the next edit it waits until the loop is waiting again (its check of
# the written page is done). Prints the median, the 90th and the 99th
# percentile and the largest latency in milliseconds, and the median with a
# site of 1 page for the loop's own cost. The edits go to data files spread
# over the site.
#
# Usage: bench/run-loop-bench.sh [--build DIR] [--pages N] [--edits N] [--jobs N] [--dir DIR]
#                                [--wine WINE EXE]
#   --jobs N   the loop's builds with N threads (default: one per processor)
#   --wine WINE EXE  serve is the Windows build's kartownik-cli.exe EXE under
#              WINE (e.g. /usr/lib/wine/wine64), in the prefix $WINEPREFIX;
#              the site is still made by the Linux build's generator
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
build=${KARTOWNIK_BUILD_DIR:-$top/build}
pages=10000
edits=100
dir=""
jobs=()
wine=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --pages) pages=$2; shift 2 ;;
    --edits) edits=$2; shift 2 ;;
    --dir) dir=$2; shift 2 ;;
    --jobs) jobs=(--jobs "$2"); shift 2 ;;
    --wine) wine=("$2" "$(realpath "$3")"); shift 3 ;;
    -h|--help) sed -n '2,/^set -u/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown option: $1 (see --help)" >&2; exit 64 ;;
  esac
done
cli=("$build/cli/kartownik-cli")
gen=$build/bench/kartownik-gen-corpus
for p in "${cli[0]}" "$gen"; do
  [ -x "$p" ] || { echo "missing $p: build the project first (cmake --build $build)" >&2; exit 1; }
done
[ ${#wine[@]} -eq 0 ] || cli=("${wine[@]}")
command -v curl >/dev/null || { echo "curl is missing: apt-get install curl" >&2; exit 1; }
if [ -z "$dir" ]; then
  if [ -d /dev/shm ] && [ -w /dev/shm ]; then dir=/dev/shm/kartownik-loop-bench.$$; else dir=$build/loop-bench.$$; fi
fi
server=""
listener=""
cleanup() {
  [ -n "$listener" ] && kill "$listener" 2>/dev/null
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
set -m

# Latencies of edits to a site of $1 pages, one per line in milliseconds,
# into the file $3.
measure() {
  local n=$1 count=$2 out=$3
  : >"$out"
  rm -rf "$dir" && mkdir -p "$dir"
  "$gen" --pages "$n" "$dir/site" >/dev/null
  export KARTOWNIK_ETC=$dir/site/etc
  # Wine shows the Linux root as drive Z:.
  [ ${#wine[@]} -eq 0 ] || KARTOWNIK_ETC="Z:${KARTOWNIK_ETC//\//\\}"
  cd "$dir/site"
  "${cli[@]}" build --quiet --no-sync site.tls >/dev/null 2>&1 || true
  "${cli[@]}" serve --quiet --no-sync --port 0 "${jobs[@]}" site.tls >"$dir/out" 2>"$dir/err" &
  server=$!
  local waited=0
  until grep -q '^Czekam na zmiany' "$dir/err" 2>/dev/null; do
    sleep 0.05
    waited=$((waited + 1))
    [ $waited -lt 2400 ] || { echo "serve did not start:" >&2; cat "$dir/err" >&2; exit 1; }
  done
  local url
  url=$(tr -d '\r' <"$dir/out" | sed -n 's/^Serwer: //p')
  local first
  first=$(find pages -name '*.html' | head -n 1)
  local since
  since=$(curl -s "$url$first" | sed -n 's/.*events?since=\([0-9]*\).*/\1/p')
  mkfifo "$dir/events"
  curl -sN "${url}__kartownik/events?since=$since" >"$dir/events" &
  listener=$!
  exec 3<"$dir/events"
  local line
  read -r line <&3  # retry:
  read -r line <&3
  mapfile -t data < <(find pages -name '*.tda' | sort)
  local step=$(( ${#data[@]} / count ))
  [ $step -ge 1 ] || step=1
  local i waits t0 t1
  for ((i = 0; i < count; i++)); do
    waits=$(grep -c '^Czekam na zmiany' "$dir/err")
    printf ' ' >>"${data[$(( (i * step) % ${#data[@]} ))]}"
    t0=$EPOCHREALTIME
    while read -r line <&3; do
      [ "$line" = "event: reload" ] && break
    done
    t1=$EPOCHREALTIME
    echo "$t0 $t1" | awk '{printf "%.3f\n", ($2 - $1) * 1000}' >>"$out"
    until [ "$(grep -c '^Czekam na zmiany' "$dir/err")" -gt "$waits" ]; do sleep 0.005; done
  done
  exec 3<&-
  kill "$listener" 2>/dev/null; wait "$listener" 2>/dev/null; listener=""
  kill -INT "$server"
  while kill -0 "$server" 2>/dev/null; do sleep 0.05; done
  server=""
  cd "$top"
}

summary() {  # summary NAME < latencies
  sort -n | awk -v name="$1" '
    { v[NR] = $1 }
    END {
      m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      i90 = int(NR * 0.90 + 0.999); i99 = int(NR * 0.99 + 0.999)
      printf "%-24s edits %4d  median %7.2f ms  p90 %7.2f ms  p99 %7.2f ms  max %7.2f ms\n",
             name, NR, m, v[i90], v[i99], v[NR]
    }'
}

echo "${cli[*]##*/} serve ${jobs[*]}, edit-to-event latency ($dir, $(nproc) cores)"
results=$(mktemp)
measure "$pages" "$edits" "$results" && summary "$pages pages" <"$results"
measure 1 "$edits" "$results" && summary "1 page" <"$results"
rm -f "$results"
