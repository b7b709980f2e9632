#!/usr/bin/env bash
# kartownik-cli.exe under Wine, in the prefix $WINEPREFIX that make_wine_prefix.sh
# made: the worked example byte for byte, a site and a list of lists, the
# settings, the fixed folder c:\etc, pages that cannot be replaced, Polish
# letters in Windows-1250 names, long paths and C:\ paths in a list file.
# The macro file beside the program, files named with no command, and a
# console of the program's own kept open until Enter.
# Usage: cli_windows_test.sh WINE KARTOWNIK-CLI.EXE HOLD_FILE.EXE OWN_CONSOLE.EXE TESTDATA EXAMPLES
set -u
wine=$1 exe=$2 hold=$3 own_console=$4 data=$5 examples=$6
: "${WINEPREFIX:?}"
unset KARTOWNIK_ETC  # the program's own fixed folder: c:\etc in the prefix
export SOURCE_DATE_EPOCH=1015329600
drive_c=$WINEPREFIX/drive_c
work=$drive_c/kt-$$      # C:\kt-PID
scratch=$(mktemp -d) || { echo "cannot make a scratch folder (TMPDIR=${TMPDIR:-})" >&2; exit 1; }     # the program's output, outside the folders it builds in
trap 'rm -rf "$work" "$scratch"' EXIT
rm -rf "$drive_c/etc"
mkdir -p "$work"
. "$(dirname "$0")/../test_lib.sh"
ok() {  # ok NAME COMMAND...: the command must succeed
  local name=$1
  shift
  "$@" || { echo "FAIL $name" >&2; fail=1; }
}
# run ARGS...: runs the program; sets rc, out and err (its CR LF as LF).
run() {
  "$wine" "$exe" "$@" >"$scratch/out" 2>"$scratch/err"
  rc=$?
  out=$(tr -d '\r' <"$scratch/out")
  err=$(tr -d '\r' <"$scratch/err")
}
no_temp() { [ -z "$(find "$1" -name '*.tmp')" ]; }

# The run-time is linked in: no DLL of MinGW's libstdc++, libgcc or
# winpthreads is needed beside the program.
objdump=$(command -v x86_64-w64-mingw32-objdump || true)
if [ -n "$objdump" ]; then
  for program in "$exe" "$hold"; do
    check "run-time DLLs of $(basename "$program")" "" \
      "$("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p' |
         grep -Ei 'libstdc|libgcc|winpthread' | tr '\n' ' ')"
  done
fi

# The worked example: merge writes the page's bytes, CR LF and all, and build
# writes the same bytes beside the data file.
run merge "Z:$data/worked_example/lamp.twz" "Z:$data/worked_example/lamp.tda"
check "merge rc" 0 "$rc"
ok "merge gives lamp.html byte for byte" cmp -s "$scratch/out" "$data/worked_example/lamp.html"
mkdir "$work/we"
cp "$data/worked_example/lamp.twz" "$data/worked_example/lamp.tda" "$work/we/"
run build --quiet --template 'C:\kt-'$$'\we\lamp.twz' 'C:\kt-'$$'\we\lamp.tda'
check "build worked example rc" 0 "$rc"
ok "build gives lamp.html byte for byte" cmp -s "$work/we/lamp.html" "$data/worked_example/lamp.html"

# The site without a macro file in c:\etc: one warning for each option of the
# list file, pages written without the macro commands.
copy_example_site "$examples" "$work/site"
cd "$work/site"
run build --quiet strona.tls
check "no macro file rc" 1 "$rc"
check "no macro file warnings" 3 "$(grep -c 'Nie powiodło się wczytanie pliku makro' <<<"$err")"

# Installed, the program has the bundled macro file beside it: with no
# c:\etc it is used, and settings names it.
prog=$work/prog prog_win='C:\kt-'$$'\prog'
mkdir "$prog"
cp "$exe" "$prog/kartownik-cli.exe"
cp "$examples/etc/default.makro" "$prog/"
installed() { exe=$prog/kartownik-cli.exe run "$@"; }
installed build --quiet strona.tls
check "macro file beside the program" "0 " "$rc $err"
ok "ISO2 from the macro file beside the program" grep -q 'iso-8859-2' index.html
installed settings
check "settings names the macro file beside the program" "# Plik makro: $prog_win\default.makro" \
  "$(grep '^# Plik makro' <<<"$out")"
# KARTOWNIK_ETC names the only folder: the hint, in the command prompt's
# syntax, names the bundled file to copy there.
mkdir "$work/empty-etc"
KARTOWNIK_ETC='C:\kt-'$$'\empty-etc' installed build --quiet strona.tls
check "hint with KARTOWNIK_ETC" "kartownik-cli: nie ma pliku default.makro w katalogu C:\kt-$$\empty-etc; umieść tam plik makro, np.: mkdir \"C:\kt-$$\empty-etc\" & copy \"$prog_win\default.makro\" \"C:\kt-$$\empty-etc\\\"" \
  "$(grep '^kartownik-cli: nie ma' <<<"$err")"

# Files with no command before them are built as build builds them; a word
# that names no file is still an unknown command.
rm -f ./*.html
installed strona.tls
check "list with no command" "0 Zapisano stron: 3" "$rc ${err%%,*}"
ok "list with no command: page" grep -q 'iso-8859-2' kontakt.html
installed strnoa.tls
check "unknown command rc" 64 "$rc"
ok "unknown command message" grep -q 'nieznane polecenie: strnoa.tls' <<<"$err"
# Started in a console of its own (from Explorer), it waits for Enter before
# the window closes; from a command prompt (here: no console) it does not.
rm -f ./*.html
check "own console waits for Enter" "waited 0" \
  "$("$wine" "$own_console" 'C:\kt-'$$'\oc.out' 'C:\kt-'$$'\oc.err' Enter \
     "$prog_win\kartownik-cli.exe" strona.tls 2>&1 | tr -d '\r')"
ok "own console: pages built" test -s kontakt.html
ok "own console: the prompt" grep -q 'Naciśnij Enter, aby zamknąć to okno.' "$work/oc.err"
# With default.makro in c:\etc the options apply.
mkdir -p "$drive_c/etc"
cp "$examples/etc/default.makro" "$drive_c/etc/"
run build --quiet strona.tls
check "site rc" 0 "$rc"
check "site stderr" "" "$err"
ok "ISO2 from c:\\etc\\default.makro" grep -q 'iso-8859-2' index.html
installed settings
check "c:\\etc before the macro file beside the program" '# Plik makro: c:\etc\default.makro' \
  "$(grep '^# Plik makro' <<<"$out")"
ok "date tag" grep -q '05.03.2002' index.html
check "CR LF" "$(wc -l <o-nas.html)" "$(grep -c $'\r$' o-nas.html)"

# The list of lists.
run build --quiet wszystko.tls
check "lol rc" 0 "$rc"
check "lol stdout" "Sukces!: Zakończono przetwarzanie listy list" "$out"
ok "lol page" test -s aktualnosci.html

# Pages that cannot be replaced stop the run and keep the old page; the run
# goes from the last entry: o-nas, kontakt, index.
cp index.html index.before
cp kontakt.html kontakt.before
stop_case() {  # stop_case NAME MESSAGE: after a build that must stop at kontakt.html
  run build --quiet strona.tls
  check "$1 rc" 2 "$rc"
  check "$1 message" "Uwaga!: $2 C:\\kt-$$\\site\\kontakt.html
Przerywam działanie" "$err"
  ok "$1: index.html untouched" cmp -s index.html index.before
  ok "$1: no temporary file" no_temp .
}
# A folder in place of the page.
mv kontakt.html kontakt.moved && mkdir kontakt.html
stop_case "folder" "Nie mogę otworzyć pliku HTML"
rmdir kontakt.html && mv kontakt.moved kontakt.html
# A read-only page (Wine shows a file without write permission as read-only).
chmod a-w kontakt.html
stop_case "read-only" "Nie mogę otworzyć pliku HTML"
ok "read-only page kept" cmp -s kontakt.html kontakt.before
chmod u+w kontakt.html
# A page that another process holds open with no sharing.
"$wine" "$hold" kontakt.html 'C:\kt-'$$'\release' >"$scratch/held" 2>&1 &
holder=$!
for _ in $(seq 300); do
  [ -s "$scratch/held" ] && break
  sleep 0.1
done
check "holder" "held" "$(tr -d '\r' <"$scratch/held")"
stop_case "held open" "Nie mogę zapisać pliku HTML"
touch "$work/release"
wait "$holder"
ok "held page kept" cmp -s kontakt.html kontakt.before
run build --quiet strona.tls
check "released" "0 " "$rc $err"

# Polish letters: names in Windows-1250 in a list file, and on the command
# line, where the template's name is made full in a folder named so.
mkdir "$work/łąka"
cp index.tda "$work/łąka/żółw.tda"
cp index.tda "$work/łąka/źdźbło.tda"
printf -- '-C:\\kt-%s\\site\\szablon.twz\r\nSzablon\r\n\xbf\xf3\xb3w.tda\r\n' $$ >"$work/łąka/lista.tls"
cd "$work/łąka"
run build --quiet lista.tls
check "cp1250 list rc" 0 "$rc"
ok "cp1250 list page żółw.html" grep -q "05.03.2002" żółw.html
cp ../site/szablon.twz .
run build --quiet --template szablon.twz źdźbło.tda  # made absolute: C:\kt-PID\łąka\...
check "cp1250 argument rc" 0 "$rc"
ok "cp1250 argument page źdźbło.html" test -s źdźbło.html

# C:\ paths with backslashes (and one with slashes) in a list file, run from
# another folder; one data file in a folder whose path passes MAX_PATH.
deep=$work/long
deep_win='C:\kt-'$$'\long'
while [ ${#deep_win} -lt 300 ]; do
  deep=$deep/$(printf 'k%.0s' $(seq 40))
  deep_win=$deep_win\\$(printf 'k%.0s' $(seq 40))
done
mkdir -p "$deep" "$work/site/sub"
cp "$work/site/o-nas.tda" "$deep/gleboko.tda"
cp "$work/site/o-nas.tda" "$work/site/sub/inny.tda"
rm -f "$work/site"/*.html
{
  printf -- '-C:\\kt-%s\\site\\szablon.twz\r\nSzablon\r\n$ISO2\r\n' $$
  printf 'C:\\kt-%s\\site\\index.tda\r\nC:\\kt-%s\\site\\sub\\inny.tda\r\n' $$ $$
  printf 'C:/kt-%s/site/kontakt.tda\r\n%s\\gleboko.tda\r\n' $$ "$deep_win"
} >"$scratch/c.tls"
cp "$scratch/c.tls" "$work/c.tls"
cd "$drive_c"
run build --quiet 'C:\kt-'$$'\c.tls'
check "C:\\ list rc" 0 "$rc"
check "C:\\ list stderr" "" "$err"
for page in site/index.html site/sub/inny.html site/kontakt.html; do
  ok "C:\\ list page $page" test -s "$work/$page"
done
ok "long path page" test -s "$deep/gleboko.html"
ok "ISO2 in the C:\\ list's pages" grep -q 'iso-8859-2' "$work/site/sub/inny.html"

# Ctrl-C in the middle of a build (Wine turns SIGINT into the console's
# Ctrl-C event): every page old or new, whole, and no temporary file left.
mkdir "$work/big"
printf 'opis\r\n<<<1>>>\r\n' >"$work/big/t.twz"
{ printf '<<<1>>>'; head -c 1000000 /dev/zero | tr '\0' 'x'; printf '\r\n'; } >"$work/big/p1.tda"
for i in $(seq 2 150); do cp "$work/big/p1.tda" "$work/big/p$i.tda"; done
cd "$work/big"
new_pages() { find . -name '*.html' -size 1000004c | wc -l; }
for after in 1 10; do
  rm -f ./.*.tmp  # what a failed round left is not counted again
  for i in $(seq 1 150); do printf 'old\r\n' >"p$i.html"; done
  "$wine" "$exe" build --quiet --jobs 4 --template t.twz p*.tda >/dev/null 2>&1 &
  builder=$!
  for _ in $(seq 600); do  # until that many new pages are there
    [ "$(new_pages)" -ge "$after" ] && break
    sleep 0.05
  done
  kill -INT "$builder" 2>/dev/null
  wait "$builder"
  done_pages=$(new_pages)
  # In the middle of the run: pages still to come when it ended.
  ok "interrupt after $after pages: in the middle of the run ($done_pages of 150 new)" \
    test "$done_pages" -ge "$after" -a "$done_pages" -lt 150
  ok "interrupt after $after pages: no temporary file" no_temp .
  broken=$(find . -name '*.html' -printf '%s %p\n' | awk '$1 != 5 && $1 != 1000004 {print $2}')
  check "interrupt after $after pages: pages old or whole" "" "$broken"
done
rm -f ./*.tda ./*.html

# Settings in c:\etc\kartownik.conf: the defaults without the file, then set.
run settings
check "settings defaults" "# Plik ustawień: c:\\etc\\kartownik.conf (brak pliku: wartości domyślne)
# Plik makro: c:\\etc\\default.makro
SIZE=97
PLIKI=TLS
DATA=KAZDA
KATALOGI=ZAPOMNIJ
LISTA=CZYSC" "$out"
run settings set SIZE=200 PLIKI=TDA DATA=NOWSZA LISTA=ZACHOWAJ
check "settings set rc" 0 "$rc"
conf=$drive_c/etc/kartownik.conf
check "settings file lines" 36 "$(wc -l <"$conf")"
check "settings file CR LF" 36 "$(grep -c $'\r$' "$conf")"
run settings
check "settings after set" "# Plik ustawień: c:\\etc\\kartownik.conf
# Plik makro: c:\\etc\\default.makro
SIZE=200
PLIKI=TDA
DATA=NOWSZA
KATALOGI=ZAPOMNIJ
LISTA=ZACHOWAJ" "$out"
ok "no temporary file in c:\\etc" no_temp "$drive_c/etc"
run settings set LISTA=MAYBE
check "settings usage rc" 64 "$rc"

# Settings changes at once take turns: none is lost.
lost=0
for round in $(seq 1 8); do
  rm -f "$conf"
  for change in PLIKI=TDA DATA=NOWSZA KATALOGI=PAMIETAJ LISTA=ZACHOWAJ; do
    "$wine" "$exe" settings set "$change" >/dev/null 2>&1 &
  done
  wait
  run settings
  got=$(grep -c -x -e PLIKI=TDA -e DATA=NOWSZA -e KATALOGI=PAMIETAJ -e LISTA=ZACHOWAJ <<<"$out")
  [ "$got" = 4 ] || lost=$((lost + 1))
done
check "concurrent settings set: rounds that lost a change" 0 "$lost"

# A temporary file that an ended run left is removed by the next run that
# writes into its folder; one that a live process holds open is not.
cd "$work/site"
printf 'old' >.index.html.4000000000-1.tmp
printf 'held' >.kontakt.html.4000000000-2.tmp
"$wine" "$hold" .kontakt.html.4000000000-2.tmp 'C:\kt-'$$'\release2' >"$scratch/held2" 2>&1 &
holder=$!
for _ in $(seq 300); do
  [ -s "$scratch/held2" ] && break
  sleep 0.1
done
run build --quiet strona.tls
check "sweep: build" "0 " "$rc $err"
ok "sweep: stale temporary file removed" test ! -e .index.html.4000000000-1.tmp
ok "sweep: held temporary file kept" test -e .kontakt.html.4000000000-2.tmp
touch "$work/release2"
wait "$holder"

[ "$fail" = 0 ] && echo "kartownik-cli.exe under Wine: all checks passed"
exit $fail
