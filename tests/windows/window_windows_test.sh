#!/usr/bin/env bash
# kartownik.exe, the window, under Wine on an X server of its own (Xvfb), in a
# Wine prefix of its own, driven from outside by window_probe.exe: the
# controls of each dialog against the templates, More/Less, the About box,
# the settings dialog writing its file, a failed template reading; a list
# named on the command line converted with Konwertuj, its pages byte for
# byte those of kartownik-cli.exe; a list of lists the same way; the
# automation class through Wine's script host (started by COM, hidden on
# close while the client holds it, ended after the release) and its
# registry entries. Screenshots of each window as PNG files.
# Usage: window_windows_test.sh WINE KARTOWNIK.EXE KARTOWNIK-CLI.EXE PROBE.EXE
#            EXAMPLES SOURCE [SCREENSHOTS]
#   SOURCE: the folder of this script (client.js, bmp_to_png.py, make_wine_prefix.sh)
#   SCREENSHOTS: where windows-*.png go (else they are made and thrown away)
set -u
wine=$1 exe=$2 cli=$3 probe=$4 examples=$5 here=$6 shots_out=${7:-}
: "${WINEPREFIX:?}"
wineserver="$(dirname "$wine")/wineserver"
for tool in Xvfb python3; do
  if ! command -v "$tool" >/dev/null; then
    if [ "${CI:-}" = true ]; then echo "FAIL $tool is missing" >&2; exit 1; fi
    echo "SKIP: $tool is not installed (Debian: xvfb, python3)"
    exit 0
  fi
done
unset KARTOWNIK_ETC  # the program's own fixed folder: c:\etc in the prefix
export SOURCE_DATE_EPOCH=1015329600
scratch=$(mktemp -d) || exit 1
xvfb_pid=
cleanup() {
  "$wineserver" -k 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
. "$(dirname "$0")/../test_lib.sh"

# An X server of its own, on the first free display.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
[ -s "$scratch/display" ] || { echo "FAIL Xvfb did not start" >&2; cat "$scratch/xvfb.log" >&2; exit 1; }
export DISPLAY=:$(cat "$scratch/display")

bash "$here/make_wine_prefix.sh" "$wine" || exit 1
# Without a window manager Wine draws the frames itself, and a hidden window
# is hidden at once (managed, each hide waits 2 s for one).
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
"$wine" "$probe" link-classes || fail=1
"$wineserver" -w

drive_c=$WINEPREFIX/drive_c
mkdir -p "$drive_c/etc" "$drive_c/strony/shots"
cp "$examples/etc/default.makro" "$drive_c/etc/"
for copy in win1 cli1 win2 cli2 win3; do copy_example_site "$examples" "$drive_c/strony/$copy"; done
cp "$here/client.js" "$drive_c/strony/"

# start NAME ARGS...: kartownik.exe in the background, its output to files
# (a pipe would wait for the Wine services it starts).
start() {
  local name=$1
  shift
  "$wine" "$exe" "$@" >"$scratch/$name.out" 2>&1 &
  program_pid=$!
}
finish() {  # finish NAME: waits for the program of start
  wait "$program_pid" || { echo "FAIL $1: kartownik.exe ended with $?" >&2; fail=1; }
}
probe() {  # probe NAME ARGS...: a session of window_probe, its output in $scratch/NAME.probe
  local name=$1
  shift
  "$wine" "$probe" "$@" >"$scratch/$name.probe" 2>"$scratch/$name.err" ||
    { echo "FAIL $name:" >&2; cat "$scratch/$name.err" >&2; fail=1; }
  tr -d '\r' <"$scratch/$name.probe" >"$scratch/$name.txt"
}

# An ordinary start: the dialogs, the settings file, the registry entries.
start main
probe main main 'C:\strony\shots' 'C:\strony\win1\szablon.twz'
finish main
"$wine" "$cli" settings >"$scratch/settings" 2>&1
check "settings written by the dialog" "PLIKI=TDA DATA=ROZNA KATALOGI=PAMIETAJ LISTA=ZACHOWAJ" \
  "$(tr -d '\r' <"$scratch/settings" | grep -E '^(PLIKI|DATA|KATALOGI|LISTA)=' | tr '\n' ' ' | sed 's/ $//')"
rm -f "$drive_c/etc/kartownik.conf"
clsid='{E6DDF43B-7FFD-4706-B16C-9C432C68BE37}'
query() { "$wine" reg query "$1" 2>/dev/null | tr -d '\r' | grep -F "$2"; }
query 'HKCU\Software\Classes\Kartownik.Application\CLSID' "$clsid" >/dev/null ||
  { echo "FAIL the ProgID's CLSID entry" >&2; fail=1; }
query "HKCU\\Software\\Classes\\CLSID\\$clsid\\LocalServer32" 'kartownik.exe" /Automation' >/dev/null ||
  { echo "FAIL the LocalServer32 entry" >&2; fail=1; }

# The file dialogs; the saved list holds the template and the entry left.
start dialogs
probe dialogs dialogs 'C:\strony\win3'
finish dialogs
check "saved list" '-C:\strony\win3\szablon.twz|szablon.twz|C:\strony\win3\o-nas.tda' \
  "$(tr -d '\r' <"$drive_c/strony/win3/zapis.tls" 2>/dev/null | tr '\n' '|' | sed 's/|$//')"

# A list named on the command line, converted; the pages are those of
# kartownik-cli.exe byte for byte.
compare_pages() {  # compare_pages NAME WINDOW_FOLDER CLI_FOLDER
  local pages page
  pages=$(cd "$drive_c/strony/$3" && ls ./*.html 2>/dev/null)
  check "$1: pages" "$pages" "$(cd "$drive_c/strony/$2" && ls ./*.html 2>/dev/null)"
  [ -n "$pages" ] || { echo "FAIL $1: no pages" >&2; fail=1; }
  for page in $pages; do
    cmp -s "$drive_c/strony/$2/$page" "$drive_c/strony/$3/$page" ||
      { echo "FAIL $1: $page differs" >&2; fail=1; }
  done
}
start list 'C:\strony\win1\strona.tls'
probe list convert 'C:\strony\shots' 3
finish list
check "list: messages" "" "$(cat "$scratch/list.txt")"
"$wine" "$cli" build --quiet 'C:\strony\cli1\strona.tls' >"$scratch/cli1.out" 2>&1 ||
  { echo "FAIL kartownik-cli.exe build strona.tls" >&2; cat "$scratch/cli1.out" >&2; fail=1; }
compare_pages list win1 cli1

# A list of lists.
start lists 'C:\strony\win2\wszystko.tls'
probe lists convert - 2
finish lists
check "list of lists: messages" "Sukces!: Zakończono przetwarzanie listy list" "$(cat "$scratch/lists.txt")"
"$wine" "$cli" build --quiet 'C:\strony\cli2\wszystko.tls' >"$scratch/cli2.out" 2>&1 ||
  { echo "FAIL kartownik-cli.exe build wszystko.tls" >&2; cat "$scratch/cli2.out" >&2; fail=1; }
compare_pages "list of lists" win2 cli2

# Automation: the script host's object starts a program of its own.
"$wine" cscript //nologo 'C:\strony\client.js' 'C:\strony\created' 'C:\strony\release' >"$scratch/client.out" 2>&1 &
client_pid=$!
probe automation automation 'C:\strony\created' 'C:\strony\release'
wait "$client_pid"
client_rc=$?
check "script client" "0 created released" "$client_rc $(tr -d '\r' <"$scratch/client.out" | tr '\n' ' ' | sed 's/ $//')"
"$wine" "$exe" /UnregServer
check "/UnregServer" "0" "$?"
if query "HKCU\\Software\\Classes\\CLSID\\$clsid\\LocalServer32" 'kartownik' >/dev/null; then
  echo "FAIL /UnregServer left the class's entries" >&2
  fail=1
fi

# The screenshots.
for bmp in "$drive_c"/strony/shots/windows-*.bmp; do
  [ -e "$bmp" ] || { echo "FAIL no screenshots" >&2; fail=1; break; }
  python3 "$here/bmp_to_png.py" "$bmp" "${bmp%.bmp}.png" || fail=1
done
if [ -n "$shots_out" ]; then
  mkdir -p "$shots_out" && cp "$drive_c"/strony/shots/windows-*.png "$shots_out/"
fi

[ "$fail" = 0 ] && echo "kartownik.exe under Wine: all checks passed"
exit "$fail"
