#!/usr/bin/env bash
# kartownik-cli build from another folder than the list's: relative paths of
# list files follow the list, and a copy of the example site as a Windows
# user's lists (C:\ paths, backslashes, a Windows-1250 file name) builds the
# same pages once the drive is mapped.
set -u
cli=$1
examples=$2
work=$(mktemp -d) || { echo "cannot make a scratch folder (TMPDIR=${TMPDIR:-})" >&2; exit 1; }
trap 'rm -rf "$work"' EXIT
work=$(cd "$work" && pwd -P)
. "$(dirname "$0")/test_lib.sh"
put() {  # put FILE TEXT: TEXT with \n as CR LF (printf escapes allowed)
  mkdir -p "$(dirname "$1")"
  printf -- "$2" | sed 's/$/\r/' > "$1"
}
export KARTOWNIK_ETC="$work/etc" SOURCE_DATE_EPOCH=1015329600
mkdir -p "$work/etc" "$work/elsewhere"
tpl='Opis: test\n[<<<1>>>]\n'

# Layouts: NAME, the list to build (relative to the layout's folder), the
# pages it must write. Every layout also holds decoys in elsewhere/, the
# folder the build runs in, which must stay untouched.
layout() {
  local name=$1 list=$2; shift 2
  ( cd "$work/elsewhere" && "$cli" build --quiet "../$name/$list" >/dev/null ) 2>"$work/err"; local rc=$?
  check "$name rc" 0 "$rc"
  check "$name stderr" "" "$(cat "$work/err")"
  for page in "$@"; do
    check "$name $page" "[$(basename "$page" .html)]" "$(head -n 1 "$work/$name/$page" 2>/dev/null | tr -d '\r')"
  done
  check "$name decoys untouched" "" "$(cd "$work/elsewhere" && ls | grep html || true)"
}
for d in index a b x; do put "$work/elsewhere/$d.tda" "<<<1>>>zly"; done
put "$work/elsewhere/t.twz" 'Opis: zly\nZLY\n'

put "$work/one/t.twz" "$tpl"
put "$work/one/index.tda" '<<<1>>>index'
put "$work/one/a.tda" '<<<1>>>a'
put "$work/one/l.tls" '-t.twz\nt.twz\nindex.tda\n./a.tda\na.tda\n'
layout one l.tls index.html a.html

put "$work/sub/t.twz" "$tpl"
put "$work/sub/dane/a.tda" '<<<1>>>a'
put "$work/sub/dane/b.tda" '<<<1>>>b'
put "$work/sub/l.tls" '-t.twz\nt.twz\ndane/a.tda\ndane\\b.tda\n'
layout sub l.tls dane/a.html dane/b.html

# Member lists in subfolders; their relative paths, as the list's own, are
# taken from the folder of the list of lists.
put "$work/lol/t.twz" "$tpl"
put "$work/lol/dane/a.tda" '<<<1>>>a'
put "$work/lol/dane/b.tda" '<<<1>>>b'
put "$work/lol/listy/a.tls" '-t.twz\nt\ndane/a.tda\n'
put "$work/lol/listy/b.tls" '-t.twz\nt\ndane\\b.tda\n'
put "$work/lol/wszystko.tls" '+\nlisty/a.tls\nlisty\\b.tls\n'
layout lol wszystko.tls dane/a.html dane/b.html

put "$work/up/szablony/t.twz" "$tpl"
put "$work/up/dane/x.tda" '<<<1>>>x'
put "$work/up/listy/l.tls" '-../szablony/t.twz\nt.twz\n..\\dane\\x.tda\n'
layout up listy/l.tls ../up/dane/x.html

# A list written by hand in UTF-8 names a file with Polish letters.
put "$work/utf8/t.twz" "$tpl"
put "$work/utf8/zażółć.tda" '<<<1>>>zażółć'
put "$work/utf8/l.tls" '-t.twz\nt.twz\nzażółć.tda\n'
layout utf8 l.tls zażółć.html

# Data files given on the command line are full paths: a.tda and ./a.tda are one.
summary=$(cd "$work/one" && "$cli" build --template t.twz a.tda ./a.tda 2>&1 >/dev/null)
case "$summary" in
  "Zapisano stron: 1, "*) ;;
  *) echo "FAIL one entry: [$summary]" >&2; fail=1 ;;
esac

# The example site and its copy as a Windows user's lists.
copy_example_site "$examples" "$work/site"
cp "$examples/etc/default.makro" "$work/etc/"
( cd "$work/site" && "$cli" build --quiet wszystko.tls >/dev/null ) || { echo "FAIL: example build" >&2; fail=1; }
win="$work/win/strony"
mkdir -p "$win/podstrony"
cp "$examples/site"/*.twz "$examples/site/index.tda" "$examples/site/aktualnosci.tda" "$win/"
cp "$examples/site/o-nas.tda" "$win/podstrony/"
cp "$examples/site/kontakt.tda" "$win/źródła.tda"
put "$win/strona.tls" '-C:\\strony\\szablon.twz\nszablon.twz\n$ISO2\n$NBSP\n$EMAIL\nC:\\strony\\index.tda\npodstrony\\o-nas.tda\nC:\\strony\\\x9fr\xf3d\xb3a.tda\n'
put "$win/aktualnosci.tls" '-C:\\strony\\aktualnosci.twz\naktualnosci.twz\n$ISO2\nC:\\strony\\aktualnosci.tda\n'
put "$win/wszystko.tls" '+\nC:\\strony\\strona.tls\nC:\\strony\\aktualnosci.tls\n'

# Unmapped, the first list cannot be read: the run stops and says how to map C:.
err=$(cd / && "$cli" build --quiet "$win/wszystko.tls" 2>&1 >/dev/null); rc=$?
check "unmapped rc" 2 "$rc"
check "unmapped message" 'Uwaga!: Nie mogę otworzyć pliku listy C:\strony\strona.tls
Dysk C: nie jest przypisany do żadnego katalogu. Przypisz go poleceniem:
kartownik-cli settings set C:=/ścieżka/katalogu
Przerywam działanie' "$err"

"$cli" settings set "C:=$work/win"; check "map rc" 0 "$?"
check "settings shows the drive" "LISTA=CZYSC
C:=$work/win" "$("$cli" settings | tail -n 2)"
check "settings lines" 38 "$(wc -l < "$work/etc/kartownik.conf")"
out=$(cd / && "$cli" build --quiet "$win/wszystko.tls" 2>"$work/err"); rc=$?
check "windows build rc" 0 "$rc"
check "windows build stderr" "" "$(cat "$work/err")"
check "windows build stdout" "Sukces!: Zakończono przetwarzanie listy list" "$out"
for pair in index.html:index.html o-nas.html:podstrony/o-nas.html kontakt.html:źródła.html \
            aktualnosci.html:aktualnosci.html; do
  cmp -s "$work/site/${pair%%:*}" "$win/${pair#*:}" || { echo "FAIL: ${pair#*:} differs" >&2; fail=1; }
done

# Another settings change keeps the drive; C:= removes it.
"$cli" settings set LISTA=ZACHOWAJ
check "drive kept" "C:=$work/win" "$("$cli" settings | tail -n 1)"
"$cli" settings set "C:="
check "drive removed" "LISTA=ZACHOWAJ" "$("$cli" settings | tail -n 1)"
check "36 lines again" 36 "$(wc -l < "$work/etc/kartownik.conf")"

exit $fail
