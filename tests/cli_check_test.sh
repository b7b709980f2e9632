#!/usr/bin/env bash
# kartownik-cli check on a copy of the example site: clean, then with faults;
# what it prints, its exit status, and that it writes nothing.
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
before=$(ls -A)

out=$("$cli" check strona.tls 2>"$work/err"); rc=$?
check "clean rc" 0 "$rc"
check "clean stdout" "" "$out"
check "clean stderr" "Bez uwag" "$(cat "$work/err")"
out=$("$cli" check wszystko.tls 2>/dev/null); rc=$?
check "list of lists rc" 0 "$rc"
check "list of lists stdout" "" "$out"

# A link to a missing page and an unclosed tag, at their lines.
printf '<a href="cennik.html">cennik</a>\r\n<<<2\r\n' >>szablon.twz
out=$("$cli" check strona.tls 2>"$work/err"); rc=$?
check "findings rc" 1 "$rc"
check "unclosed tag" "szablon.twz:16: znacznik \"<<<\" nie jest zamknięty przez \">>>\": strona kończy się przed nim" \
  "$(grep -m1 '^szablon' <<<"$out")"
check "links" 3 "$(grep -c '^[a-z-]*\.html:1[78]: odnośnik "cennik.html" wskazuje nieistniejący plik$' <<<"$out")"
check "count" "Uwag: 4" "$(cat "$work/err")"
check "nothing written" "$before" "$(ls -A)"

# A missing data file: the build's own warning, exit 1; a missing list: 2.
"$cli" check --template szablon.twz index.tda brak.tda >/dev/null 2>&1; check "no data rc" 1 "$?"
"$cli" check brak.tls >/dev/null 2>&1; check "no list rc" 2 "$?"
"$cli" check >/dev/null 2>&1; check "usage rc" 64 "$?"
exit $fail
