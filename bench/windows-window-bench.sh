#!/usr/bin/env bash
# The Windows window's conversion against kartownik-cli.exe, under Wine.
#
# Makes a site of PAGES data files (copies of the example site's pages, with
# its template and the options ISO2, NBSP and EMAIL) in a Wine prefix of its
# own on an Xvfb server of its own, then, in turn and several times: builds
# it with `kartownik-cli.exe build --quiet lista.tls` (the whole process,
# start-up included) and converts it in the window (`kartownik.exe
# lista.tls`, then Konwertuj; the time from the click to the end of the run,
# measured by window_probe.exe). Prints the medians and the ratio window/cli
# taken round by round. Before timing, the pages of both are compared byte
# for byte.
#
# Usage: bench/windows-window-bench.sh [--pages N] [--runs N]
#   needs the windows preset built (build-win/), Wine, Xvfb
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
pages=2000
runs=5
while [ $# -gt 0 ]; do
  case $1 in
    --pages) pages=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "usage: $0 [--pages N] [--runs N]" >&2; exit 2 ;;
  esac
done
build=$top/build-win
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
for program in ui/win32/kartownik.exe cli/kartownik-cli.exe tests/windows/window_probe.exe; do
  [ -x "$build/$program" ] || { echo "$0: $build/$program missing (cmake --build --preset windows)" >&2; exit 1; }
done
scratch=$(mktemp -d)
xvfb_pid=
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= \
  LOCPATH=$scratch/locale LC_ALL=pl_PL.UTF-8 SOURCE_DATE_EPOCH=1015329600
unset KARTOWNIK_ETC
trap '"$wineserver" -k 2>/dev/null; [ -n "$xvfb_pid" ] && kill "$xvfb_pid"; rm -rf "$scratch"' EXIT
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$scratch/display")
bash "$top/tests/windows/make_wine_prefix.sh" "$wine" >/dev/null
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
drive_c=$WINEPREFIX/drive_c
mkdir -p "$drive_c/etc"
cp "$top/examples/etc/default.makro" "$drive_c/etc/"

# site FOLDER: the site with its list, in C:\FOLDER.
site() {
  local dir=$drive_c/$1 i
  rm -rf "$dir"
  mkdir -p "$dir"
  cp "$top/examples/site/szablon.twz" "$dir/"
  printf -- '-szablon.twz\r\nszablon.twz\r\n$ISO2\r\n$NBSP\r\n$EMAIL\r\n' >"$dir/lista.tls"
  for i in $(seq -w 1 "$pages"); do
    cp "$top/examples/site/o-nas.tda" "$dir/strona$i.tda"
    printf 'strona%s.tda\r\n' "$i" >>"$dir/lista.tls"
  done
}
now() { date +%s%N; }
cli_run() {  # the whole process, milliseconds
  site cli
  local start end
  start=$(now)
  "$wine" "$build/cli/kartownik-cli.exe" build --quiet 'C:\cli\lista.tls' >"$scratch/cli.out" 2>&1
  end=$(now)
  echo $(((end - start) / 1000000))
}
window_run() {  # Konwertuj in the window, milliseconds
  site win
  "$wine" "$build/ui/win32/kartownik.exe" 'C:\win\lista.tls' >"$scratch/win.out" 2>&1 &
  local pid=$!
  "$wine" "$build/tests/windows/window_probe.exe" time-convert "$pages" 2>"$scratch/probe.err" | tr -d '\r'
  wait "$pid"
}

# The same pages from both.
cli_run >/dev/null
window_run >/dev/null
for page in "$drive_c"/cli/*.html; do
  cmp -s "$page" "$drive_c/win/$(basename "$page")" || { echo "$0: $(basename "$page") differs" >&2; exit 1; }
done
[ "$(ls "$drive_c"/win/*.html | wc -l)" = "$pages" ] || { echo "$0: the window wrote no $pages pages" >&2; exit 1; }

cli_times=() window_times=() ratios=()
for round in $(seq "$runs"); do
  c=$(cli_run)
  w=$(window_run)
  cli_times+=("$c") window_times+=("$w")
  ratios+=("$(LC_ALL=C awk -v w="$w" -v c="$c" 'BEGIN { printf "%.3f", w / c }')")
  echo "round $round: cli $c ms, window $w ms"
done
median() { printf '%s\n' "$@" | LC_ALL=C sort -g | LC_ALL=C awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "pages: $pages, rounds: $runs (Wine $("$wine" --version 2>/dev/null))"
echo "kartownik-cli.exe build (whole process): median $(median "${cli_times[@]}") ms"
echo "kartownik.exe Konwertuj (the run):       median $(median "${window_times[@]}") ms"
echo "window / cli, round by round:            median $(median "${ratios[@]}")"
