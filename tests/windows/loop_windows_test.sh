#!/usr/bin/env bash
# kartownik-cli.exe watch and serve under Wine, on a copy of the example site
# in drive C: of the prefix $WINEPREFIX that make_wine_prefix.sh made: watch
# rebuilds a page saved in place, by a temporary file renamed over it, and
# removed and made again, and Ctrl-C (Wine turns SIGINT into the console's
# Ctrl-C event) ends it with 0 and no temporary file; serve answers on
# 127.0.0.1 with the reload script, sends the event after a save, refuses
# paths out of the folder, and a port in use gives 64. Every wait is bounded.
# Usage: loop_windows_test.sh WINE KARTOWNIK-CLI.EXE EXAMPLES
set -u
set -m  # each loop runs as a job of its own, where SIGINT reaches it
wine=$1 exe=$(realpath "$2") examples=$3
: "${WINEPREFIX:?}"
command -v curl >/dev/null || { echo "SKIP: curl is not installed (Debian: curl)"; exit 77; }
drive_c=$WINEPREFIX/drive_c
work=$drive_c/kt-loop-$$  # C:\kt-loop-PID
scratch=$(mktemp -d) || { echo "cannot make a scratch folder (TMPDIR=${TMPDIR:-})" >&2; exit 1; }
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; rm -rf "$work" "$scratch"' EXIT
. "$(dirname "$0")/../wait_lib.sh"
mkdir -p "$work"
copy_example_site "$examples" "$work/site"
cp -r "$examples/etc" "$work/"
export KARTOWNIK_ETC="C:\\kt-loop-$$\\etc" SOURCE_DATE_EPOCH=1015329600
export LC_ALL=C  # the site's files are Windows-1250 text: sed edits bytes
cd "$work/site"
# ends PID: Ctrl-C, then its status within 10 s (else it is killed: 124)
interrupt() {
  kill -INT "$1"
  for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$1" 2>/dev/null && { kill -KILL "$1"; wait "$1"; return 124; }
  wait "$1"
}

"$wine" "$exe" watch --no-sync strona.tls >"$scratch/out" 2>"$scratch/err" &
pid=$!
pids+=("$pid")
until_found "watch: first build" "$scratch/err" "Czekam na zmiany" || exit 1
[ -s index.html ] || { echo "FAIL watch: index.html not built" >&2; fail=1; }

editors_saves "watch: " "$scratch"

# A template's save builds every page of it.
sed -i 's|Pracownia Lamp</title>|Pracownia Lamp oraz Kloszy</title>|' szablon.twz
for page in index o-nas kontakt; do
  until_found "watch: template saved: $page" $page.html "Pracownia Lamp oraz Kloszy"
done

interrupt "$pid"
check "watch: Ctrl-C rc" 0 "$?"
check "watch: the loop's end" "Koniec obserwowania" "$(tr -d '\r' <"$scratch/err" | tail -n 1)"
check "watch: no temporary file" "" "$(ls -A | grep '\.tmp$' || true)"
check "watch: stdout" "" "$(cat "$scratch/out")"

if ! "$wine" "$exe" serve --help >/dev/null 2>&1; then
  echo "SKIP serve: this build has no serve (no cpp-httplib source: tools/debian-source.sh)"
  exit $fail
fi
# serve: the site's folder on 127.0.0.1, on a free port; its first build
# writes every page.
rm -f ./*.html
status() { curl -s -o /dev/null -w '%{http_code}' --max-time 10 --path-as-is "$@"; }
mkdir -p podstrona
printf '<html><body>pod</body></html>' >podstrona/index.html
ln -s /etc/hostname na-zewnatrz.html  # Wine shows a link of Linux as the file it leads to
"$wine" "$exe" serve --no-sync --port 0 strona.tls >"$scratch/out" 2>"$scratch/err" &
server=$!
pids+=("$server")
until_found "serve: address" "$scratch/out" "^Serwer: http://127.0.0.1:[0-9]*/"$'\r'"\?$" ||
  { cat "$scratch/err" >&2; exit 1; }
url=$(tr -d '\r' <"$scratch/out" | sed -n 's/^Serwer: //p')
port=${url##*:}; port=${port%/}
until_found "serve: first build" "$scratch/err" "Czekam na zmiany"

curl -s --max-time 10 -D "$scratch/headers" -o "$scratch/page" "$url"
check "serve: content type" "Content-Type: text/html; charset=iso-8859-2" \
  "$(grep -i '^content-type' "$scratch/headers" | tr -d '\r')"
check "serve: script before </body>" \
  '<script>new EventSource("/__kartownik/events?since=1").addEventListener("reload",function(){location.reload()})</script></body>' \
  "$(grep -o '<script>.*</body>' "$scratch/page")"
check "serve: rest of the page as on disk" "$(sed 's|<script>.*</script>||' "$scratch/page")" "$(cat index.html)"
while read -r want path; do
  check "serve: GET $path" "$want" "$(status "$url${path#/}")"
done <<'TABLE'
200 /o-nas.html
200 /podstrona/
301 /podstrona
404 /brak.html
403 /na-zewnatrz.html
403 /../kt-loop/index.html
403 /%2e%2e/etc/default.makro
403 /..%5c..%5cetc%5cdefault.makro
403 /index.html::$DATA
403 /index.html.
TABLE

# A save: the event the pages' script listens for.
curl -sN --max-time 60 "${url}__kartownik/events?since=1" >"$scratch/events" &
pids+=($!)
until_found "serve: stream opens" "$scratch/events" "^retry: "
printf ' ' >>index.tda
until_found "serve: reload event" "$scratch/events" "^event: reload$"
until_found "serve: its build" "$scratch/events" "^data: 2$"

# The same port again: refused, 64.
timeout 60 "$wine" "$exe" serve --no-sync --port "$port" strona.tls >/dev/null 2>"$scratch/err2"
check "serve: port in use rc" 64 "$?"
check "serve: port in use message" \
  "kartownik-cli: port $port jest zajęty; wybierz inny (--port N, --port 0: wolny)" \
  "$(head -n 1 "$scratch/err2" | tr -d '\r')"

interrupt "$server"
check "serve: Ctrl-C rc" 0 "$?"
check "serve: no temporary file" "" "$(ls -A | grep '\.tmp$' || true)"
exit $fail
