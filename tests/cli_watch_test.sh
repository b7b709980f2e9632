#!/usr/bin/env bash
# kartownik-cli watch on a copy of the example site: the pages follow the
# editors' ways of saving (in place, a temporary file renamed over the file,
# remove and create), a template that cannot be read does not end the loop,
# and Ctrl-C ends it with 0 and no temporary file. Every wait is bounded.
set -u
set -m  # the loop runs as a job of its own, where Ctrl-C (SIGINT) reaches it
cli=$1
examples=$2
work=$(mktemp -d) || { echo "cannot make a scratch folder (TMPDIR=${TMPDIR:-})" >&2; exit 1; }
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
. "$(dirname "$0")/wait_lib.sh"
copy_example_site "$examples" "$work/site"
cp -r "$examples/etc" "$work/"
export KARTOWNIK_ETC="$work/etc" SOURCE_DATE_EPOCH=1015329600
export LC_ALL=C  # the site's files are Windows-1250 text: sed edits bytes
cd "$work/site"

"$cli" watch --no-sync strona.tls >"$work/out" 2>"$work/err" &
pid=$!
until_found "first build" "$work/err" "Czekam na zmiany"
[ -s index.html ] || { echo "FAIL: index.html not built" >&2; fail=1; }

editors_saves "" "$work"

# A template that cannot be read: the build stops, the loop goes on, and
# the next good save builds the pages; its link to a missing page is the
# check's warning.
mv szablon.twz "$work/szablon.twz"
until_found "missing template" "$work/err" "Nie mogę otworzyć pliku wzorca"
sed 's|Pracownia Lamp</title>|Pracownia Lamp oraz Kloszy</title><a href="cennik.html">|' "$work/szablon.twz" \
  >szablon.twz
# A template's save builds every page of it, not only those of saved data.
for page in index o-nas kontakt; do
  until_found "template back: $page" $page.html "Pracownia Lamp oraz Kloszy"
done
until_found "the check's findings as warnings" "$work/err" \
  '^Uwaga: index.html:5: odnośnik "cennik.html" wskazuje nieistniejący plik$'

kill -INT "$pid"
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
wait "$pid"; rc=$?
pid=""
check "Ctrl-C rc" 0 "$rc"
check "no temporary file" "" "$(ls -A | grep '\.tmp$' || true)"
check "stdout" "" "$(cat "$work/out")"

# Without a macro file each run of the loop gives the hint once, not only the
# first run of the process.
mkdir "$work/empty-etc"
KARTOWNIK_ETC="$work/empty-etc" "$cli" watch --no-sync --option NBSP strona.tls >"$work/out" 2>"$work/err" &
pid=$!
until_found "first build without a macro file" "$work/err" "Czekam na zmiany"
hints() { grep -c 'nie ma pliku default.makro' "$work/err"; }
printf '<<<1>>>Druga runda\r\n' >o-nas.tda
until_found "second build without a macro file" o-nas.html "Druga runda"
for _ in $(seq 200); do
  [ "$(hints)" -ge 2 ] && break
  sleep 0.1
done
[ "$(hints)" -ge 2 ] || { echo "FAIL: no hint in the second run" >&2; sed 's/^/  log: /' "$work/err" >&2; fail=1; }
kill -INT "$pid"
wait "$pid"
pid=""
exit $fail
