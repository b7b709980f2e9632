#!/usr/bin/env bash
# kartownik-cli build and settings on a copy of the example site.
set -u
cli=$1
examples=$2
work=$(mktemp -d) || { echo "cannot make a scratch folder (TMPDIR=${TMPDIR:-})" >&2; exit 1; }
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/test_lib.sh"
copy_example_site "$examples" "$work/site"
cp -r "$examples/etc" "$work/"
export KARTOWNIK_ETC="$work/etc" SOURCE_DATE_EPOCH=1015329600
cd "$work/site"
here=$(pwd -P)  # the folder as messages name it: entries are held full

# The site's list: three pages, no message, exit 0.
err=$("$cli" build --quiet strona.tls 2>&1 >/dev/null); rc=$?
check "build rc" 0 "$rc"
check "build stderr" "" "$err"
for p in index o-nas kontakt; do
  [ -s "$p.html" ] || { echo "FAIL: $p.html missing" >&2; fail=1; }
done
grep -q 'iso-8859-2' index.html || { echo "FAIL: ISO2 not applied" >&2; fail=1; }
grep -q '05.03.2002' index.html || { echo "FAIL: date tag" >&2; fail=1; }
check "CR LF" "$(printf '\r')" "$(head -c 16 index.html | tail -c 1)"

# The list of lists: "Sukces!" on standard output.
out=$("$cli" build --quiet wszystko.tls 2>/dev/null); rc=$?
check "lol rc" 0 "$rc"
check "lol stdout" "Sukces!: Zakończono przetwarzanie listy list" "$out"

# A folder where a page should be: the run stops with 2, other pages untouched.
cp index.html index.before
rm -f kontakt.html; mkdir kontakt.html
err=$("$cli" build --quiet strona.tls 2>&1); rc=$?
check "stop rc" 2 "$rc"
check "stop message" "Uwaga!: Nie mogę otworzyć pliku HTML $here/kontakt.html
Przerywam działanie" "$err"
cmp -s index.html index.before || { echo "FAIL: index.html changed" >&2; fail=1; }
check "no temporary file" "" "$(ls -A | grep '\.tmp$' || true)"
rmdir kontakt.html

# A missing data file is skipped: exit 1.
err=$("$cli" build --quiet --template szablon.twz index.tda missing.tda 2>&1); rc=$?
check "skip rc" 1 "$rc"
check "skip message" "Uwaga!: Nie mogę otworzyć pliku danych $here/missing.tda
Omijam plik" "$err"

# No template: a message that names --template, exit 2; unreadable list
# file: exit 2.
err=$("$cli" build --quiet index.tda 2>&1); rc=$?
check "no template rc" 2 "$rc"
case $err in
  "Uwaga!: Nie podano wzorca strony: wskaż go opcją --template "*) ;;
  *) echo "FAIL no template message: [$err]" >&2; fail=1 ;;
esac
[ ! -e index.html.tmp ] && [ "$(ls -A | grep -c '\.tmp$')" = 0 ] || { echo "FAIL: temporary file" >&2; fail=1; }
# An empty line of a list file is passed over, not taken as a data file
# without a name.
printf -- '-szablon.twz\r\nStrona\r\n\r\nindex.tda\r\n\r\n' > pusty.tls
err=$("$cli" build --quiet pusty.tls 2>&1); rc=$?
check "empty line rc" 0 "$rc"
check "empty line stderr" "" "$err"
err=$("$cli" build --quiet none.tls 2>&1); rc=$?
check "no list rc" 2 "$rc"
check "no list message" "Uwaga!: Nie mogę otworzyć pliku listy $here/none.tls" "$err"
"$cli" build --option BAD x.tda 2>/dev/null; check "usage rc" 64 "$?"
"$cli" build 2>/dev/null; check "no files rc" 64 "$?"

# Several jobs give the pages of one job; changed-only and dry runs.
"$cli" build --quiet --jobs 1 strona.tls; cat index.html o-nas.html kontakt.html > one.out
"$cli" build --quiet --jobs 4 strona.tls; cat index.html o-nas.html kontakt.html > four.out
cmp -s one.out four.out || { echo "FAIL: --jobs 4 differs from --jobs 1" >&2; fail=1; }
summary=$("$cli" build --changed-only strona.tls 2>&1 >/dev/null)
case "$summary" in
  "Zapisano stron: 0, aktualnych: 3, pominiętych: 0, czas: "*) ;;
  *) echo "FAIL changed-only summary: [$summary]" >&2; fail=1 ;;
esac
rm index.html
out=$("$cli" build --quiet --changed-only --dry-run strona.tls)
check "dry run" "$here/o-nas.html: aktualna
$here/kontakt.html: aktualna
$here/index.html: do zapisania (nowa strona)" "$out"
[ -e index.html ] && { echo "FAIL: dry run wrote index.html" >&2; fail=1; }
"$cli" build --jobs 0 strona.tls 2>/dev/null; check "jobs 0 rc" 64 "$?"

# UTF-8 text: the ISO2 section alone warns (exit 1) and writes the page as
# always; with UTF8 the page is ISO-8859-2 text, labelled so; UTF8 alone
# gives a UTF-8 page; a user's section runs last; a missing one warns.
printf 'Opis: utf\r\n<meta charset="utf-8">\r\n<p><<<1>>></p>\r\n' > utf.twz
printf '<<<1>>>Źródło światła: Łódź, „Ósemka” -- ,,tak'"''"'' > utf.tda
err=$("$cli" build --quiet --template utf.twz --option ISO2 utf.tda 2>&1); rc=$?
check "utf8 warning rc" 1 "$rc"
case "$err" in
  "Uwaga!: Plik $here/utf.tda jest zapisany w UTF-8"*"(sekcja ISO2)"*"dodaj opcję --option UTF8 (w pliku listy: wiersz \$UTF8)") ;;
  *) echo "FAIL utf8 warning: [$err]" >&2; fail=1 ;;
esac
grep -q $'\xc5\xb1r' utf.html || { echo "FAIL: the page without UTF8 is not as always" >&2; fail=1; }
"$cli" build --quiet --template utf.twz --option ISO2 --option UTF8 utf.tda; check "iso2 utf8 rc" 0 "$?"
check "iso2 utf8 page" '<meta charset="iso-8859-2">
<p>Źródło światła: Łódź, &#8222;Ósemka&#8221; -- ,,tak'"''"'</p>' "$(iconv -f iso-8859-2 -t utf-8 utf.html | tr -d '\r')"
"$cli" build --quiet --template utf.twz --option UTF8 --option ISO1 --section PAUZY utf.tda
check "utf8 iso1 page" '<meta charset="utf-8">
<p>Zrodlo swiatla: Lodz, „Osemka” &ndash; ,,tak'"''"'</p>' "$(iconv -f utf-8 -t utf-8 utf.html | tr -d '\r')"
err=$("$cli" build --quiet --template utf.twz --option UTF8 --section BRAK utf.tda 2>&1); rc=$?
check "missing section rc" 1 "$rc"
check "missing section" "Uwaga!: Nie powiodło się wczytanie pliku makro
dalsze przetwarzanie odbędzie się bez uwzględnienia poleceń makra!" "$err"
"$cli" build --quiet --section A --section B utf.tda 2>/dev/null; check "two sections rc" 64 "$?"
check "merge utf8" '<meta charset="utf-8">
<p>Źródło światła: Łódź, „Ósemka” -- „tak”</p>' "$("$cli" merge --option UTF8 --section CUDZYSLOWY utf.twz utf.tda | tr -d '\r' | sed 's/&bdquo;/„/; s/&rdquo;/”/')"
# merge writes the bytes a build writes, also where a UTF-8 page is built
# from the bytes of Windows-1250 sources, and with sections.
printf 'Opis: cp\r\n<p><<<1>>></p>\r\n' > cp.twz
printf '<<<1>>>\xa3\xf3d\xbc, \xb9 w \x9c -- "tak"' > cp.tda
for opts in "" "--option UTF8" "--option UTF8 --option ISO2" "--option UTF8 --option ISO1 --option NBSP" \
            "--option ISO2 --section PAUZY"; do
  # shellcheck disable=SC2086 # the options are words
  "$cli" build --quiet --template cp.twz $opts cp.tda 2>/dev/null
  # shellcheck disable=SC2086
  "$cli" merge $opts cp.twz cp.tda > cp.merged 2>/dev/null
  cmp -s cp.merged cp.html || { echo "FAIL: merge $opts differs from the built page" >&2; fail=1; }
done

# Settings: the files in use, defaults without a file, then set and show.
check "settings files" "# Plik ustawień: $work/etc/kartownik.conf (brak pliku: wartości domyślne)
# Plik makro: $work/etc/default.makro" "$("$cli" settings | grep '^#')"
check "settings defaults" "SIZE=97
PLIKI=TLS
DATA=KAZDA
KATALOGI=ZAPOMNIJ
LISTA=CZYSC" "$("$cli" settings | grep -v '^#')"
"$cli" settings set SIZE=200 PLIKI=TDA DATA=NOWSZA LISTA=ZACHOWAJ; check "set rc" 0 "$?"
check "settings after set" "SIZE=200
PLIKI=TDA
DATA=NOWSZA
KATALOGI=ZAPOMNIJ
LISTA=ZACHOWAJ" "$("$cli" settings | grep -v '^#')"
check "settings lines" 36 "$(wc -l < "$work/etc/kartownik.conf")"
check "settings CR LF" 36 "$(grep -c $'\r$' "$work/etc/kartownik.conf")"
cp "$work/etc/kartownik.conf" conf.before
"$cli" settings set LISTA=MAYBE 2>/dev/null; check "bad word rc" 64 "$?"
"$cli" settings set COLOR=RED 2>/dev/null; check "bad key rc" 64 "$?"
cmp -s "$work/etc/kartownik.conf" conf.before || { echo "FAIL: usage error wrote the file" >&2; fail=1; }

# No macro file: the run's message for each ticked option (ISO2 comes from the list), and one hint naming
# the folder and how to fill it.
mkdir "$work/empty-etc"
err=$(KARTOWNIK_ETC="$work/empty-etc" "$cli" build --quiet --option NBSP --option EMAIL strona.tls 2>&1)
check "no macro rc" 1 "$?"
check "no macro messages" 3 "$(printf '%s\n' "$err" | grep -c '^Uwaga!: Nie powiodło się wczytanie pliku makro$')"
check "no macro hint" "kartownik-cli: nie ma pliku default.makro w katalogu $work/empty-etc; umieść tam plik makro, np.: mkdir -p '$work/empty-etc' && cp 'examples/etc/default.makro' '$work/empty-etc/'" \
  "$(printf '%s\n' "$err" | grep '^kartownik-cli:')"
# An installed program names the macro file installed with it.
mkdir -p "$work/prefix/bin" "$work/prefix/share/kartownik"
cp "$cli" "$work/prefix/bin/"
cp "$work/etc/default.makro" "$work/prefix/share/kartownik/"
err=$(KARTOWNIK_ETC="$work/empty-etc" "$work/prefix/bin/$(basename "$cli")" build --quiet --option NBSP strona.tls 2>&1)
check "installed hint" "kartownik-cli: nie ma pliku default.makro w katalogu $work/empty-etc; umieść tam plik makro, np.: mkdir -p '$work/empty-etc' && cp '$work/prefix/share/kartownik/default.makro' '$work/empty-etc/'" \
  "$(printf '%s\n' "$err" | grep '^kartownik-cli:')"

# Without KARTOWNIK_ETC a macro file missing from the user's folder is taken
# from $XDG_CONFIG_DIRS/kartownik.
mkdir -p "$work/xdg/kartownik"
cp "$work/etc/default.makro" "$work/xdg/kartownik/"
err=$(env -u KARTOWNIK_ETC XDG_CONFIG_HOME="$work/home" XDG_CONFIG_DIRS="$work/none:$work/xdg" \
      "$cli" build --quiet strona.tls 2>&1)
check "xdg macro rc" 0 "$?"
check "xdg macro stderr" "" "$err"
check "xdg settings files" "# Plik ustawień: $work/home/kartownik/kartownik.conf (brak pliku: wartości domyślne)
# Plik makro: $work/xdg/kartownik/default.makro" \
  "$(env -u KARTOWNIK_ETC XDG_CONFIG_HOME="$work/home" XDG_CONFIG_DIRS="$work/xdg" "$cli" settings | grep '^#')"

# A name with control characters (an escape sequence, a carriage return, a
# C1 character) is printed escaped, in messages and in a dry run's lines.
odd=$work/odd
mkdir "$odd"
printf 'opis\r\n<<<1>>>\r\n' >"$odd/t.twz"
bad_name=$'p\e[2J\r\xc2\x9b.tda'
printf '<<<1>>>x' >"$odd/w$bad_name"
err=$("$cli" build --quiet --template "$odd/t.twz" "$odd/$bad_name" 2>&1)
check "control characters: message" "Uwaga!: Nie mogę otworzyć pliku danych $odd/p\x1b[2J\x0d\xc2\x9b.tda
Omijam plik" "$err"
out=$("$cli" build --dry-run --template "$odd/t.twz" "$odd/w$bad_name" 2>/dev/null)
check "control characters: dry run" "$odd/wp\x1b[2J\x0d\xc2\x9b.html: do zapisania (nowa strona)" "$out"

exit $fail
