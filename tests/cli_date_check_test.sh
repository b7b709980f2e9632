#!/usr/bin/env bash
# kartownik-cli build under the settings' date check (DATA), --all and
# --changed-only, on a copy of the example site; the lines after the
# settings that the window keeps.
set -u
cli=$1
examples=$2
work=$(mktemp -d) || { echo "cannot make a scratch folder (TMPDIR=${TMPDIR:-})" >&2; exit 1; }
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/test_lib.sh"
# counts NAME WRITTEN UP_TO_DATE ARGS...: a build's summary.
counts() {
  local name=$1 written=$2 current=$3
  shift 3
  local summary
  summary=$("$cli" build "$@" 2>&1 >/dev/null)
  case "$summary" in
    "Zapisano stron: $written, aktualnych: $current, pominiętych: 0, czas: "*) ;;
    *) echo "FAIL $name: expected $written written and $current up to date, got [$summary]" >&2; fail=1 ;;
  esac
}
copy_example_site "$examples" "$work/site"
cp -r "$examples/etc" "$work/"
export KARTOWNIK_ETC="$work/etc" SOURCE_DATE_EPOCH=1015329600
cd "$work/site"
here=$(pwd -P)
hour_ago=$(( $(date +%s) - 3600 ))
touch -d "@$hour_ago" ./* "$KARTOWNIK_ETC/default.makro"
ls -A | grep -v '\.html$' > "$work/before.txt"

# NOWSZA: pages older than an input; a data file put back older is not seen.
"$cli" settings set DATA=NOWSZA
counts "newer first" 3 0 strona.tls
counts "newer again" 0 3 strona.tls
touch -d "@$(( hour_ago - 3600 ))" index.tda
counts "newer, data older" 0 3 strona.tls

# ROZNA: the first run has no record and writes every page; then only pages
# whose inputs' times differ, older ones too.
"$cli" settings set DATA=ROZNA
out=$("$cli" build --quiet --dry-run strona.tls)
check "different, no record" "$here/o-nas.html: do zapisania (brak zapisanych czasów)
$here/kontakt.html: do zapisania (brak zapisanych czasów)
$here/index.html: do zapisania (brak zapisanych czasów)" "$out"
counts "different first" 3 0 strona.tls
counts "different again" 0 3 strona.tls
touch -d "@$(( hour_ago - 7200 ))" o-nas.tda
out=$("$cli" build --quiet --dry-run strona.tls)
check "different, data older" "$here/o-nas.html: do zapisania (zmieniony plik danych)
$here/kontakt.html: aktualna
$here/index.html: aktualna" "$out"
out=$("$cli" build --quiet --dry-run --changed-only strona.tls)
check "changed-only stays newer" "$here/o-nas.html: aktualna
$here/kontakt.html: aktualna
$here/index.html: aktualna" "$out"
out=$("$cli" build --quiet --dry-run --all strona.tls)
check "all" "$here/o-nas.html: do zapisania (zawsze)
$here/kontakt.html: do zapisania (zawsze)
$here/index.html: do zapisania (zawsze)" "$out"
# --all writes every page and keeps the record true for the next run.
counts "all writes" 3 0 --all strona.tls
counts "different after all" 0 3 strona.tls
"$cli" build --all --changed-only strona.tls 2>/dev/null; check "all with changed-only rc" 64 "$?"

# A list of lists: each member list's pages by the same rule.
counts "lol first" 1 3 wszystko.tls
counts "lol again" 0 4 wszystko.tls
touch aktualnosci.tls
counts "lol member list" 1 3 wszystko.tls

# The record lives beside the settings, nothing new among the pages.
ls "$KARTOWNIK_ETC/czasy" | grep -q . || { echo "FAIL: no record in $KARTOWNIK_ETC/czasy" >&2; fail=1; }
ls -A | grep -v '\.html$' > "$work/after.txt"
cmp -s "$work/before.txt" "$work/after.txt" ||
  { echo "FAIL: files added to the site: $(diff "$work/before.txt" "$work/after.txt")" >&2; fail=1; }

# KAZDA: every page.
"$cli" settings set DATA=KAZDA
counts "every" 3 0 strona.tls

# The folders the window remembers, after the drive lines, survive settings
# set and show in settings.
"$cli" settings set KATALOGI=PAMIETAJ
printf 'OSTATNI_ZAPISZ_LISTE=/home/jan/\x9fr\xf3d\xb3a\r\n' >> "$KARTOWNIK_ETC/kartownik.conf"
"$cli" settings set C:=/home/jan/kopia
check "remembered folders" "KATALOGI=PAMIETAJ
LISTA=CZYSC
C:=/home/jan/kopia
OSTATNI_ZAPISZ_LISTE=/home/jan/źródła" "$("$cli" settings | tail -n 4)"
exit $fail
