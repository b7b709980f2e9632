#!/usr/bin/env bash
# kartownik-cli serve over loopback on a copy of the example site: pages with
# the reload script in the bytes sent only and the page's charset, a folder's
# index.html, refused paths and requests, the event after a save, a port in
# use, a missing server module, and Ctrl-C. Every wait is bounded.
set -u
set -m  # the server runs as a job of its own, where Ctrl-C (SIGINT) reaches it
cli=$1
examples=$2
module=$3  # the server's module, as the build placed it beside the program
command -v curl >/dev/null || { echo "SKIP: curl is not installed (Debian: curl)"; exit 77; }
work=$(mktemp -d) || { echo "cannot make a scratch folder (TMPDIR=${TMPDIR:-})" >&2; exit 1; }
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; rm -rf "$work"' EXIT
. "$(dirname "$0")/wait_lib.sh"
status() { curl -s -o /dev/null -w '%{http_code}' --max-time 10 --path-as-is "$@"; }
cp -r "$examples/site" "$examples/etc" "$work/"
export KARTOWNIK_ETC="$work/etc" SOURCE_DATE_EPOCH=1015329600 LC_ALL=C
cd "$work/site"
mkdir -p podstrona pusta
printf '<html><body>pod</body></html>' >podstrona/index.html
printf 'ukryty' >.ukryty
ln -s /etc/hostname na-zewnatrz.html
ln -s index.tda wewnatrz.txt
ln -s .ukryty widoczny.txt

"$cli" serve --no-sync --port 0 strona.tls >"$work/out" 2>"$work/err" &
pids+=($!)
server=$!
until_found "address" "$work/out" "^Serwer: http://127.0.0.1:[0-9]*/$" || { cat "$work/err" >&2; exit 1; }
url=$(sed -n 's/^Serwer: //p' "$work/out")
port=${url##*:}; port=${port%/}
until_found "first build" "$work/err" "Czekam na zmiany"

# The page: the script before </body> in the bytes sent, not on disk.
curl -s --max-time 10 -D "$work/headers" -o "$work/page" "$url"
check "content type" "Content-Type: text/html; charset=iso-8859-2" \
  "$(grep -i '^content-type' "$work/headers" | tr -d '\r')"
grep -q '<script>new EventSource("/__kartownik/events?since=1")' "$work/page" ||
  { echo "FAIL: no reload script in the page sent" >&2; fail=1; }
check "script before </body>" "</script></body>" "$(grep -o '</script></body>' "$work/page")"
grep -q EventSource index.html && { echo "FAIL: the script reached the page on disk" >&2; fail=1; }
check "rest of the page as on disk" "$(sed 's|<script>.*</script>||' "$work/page")" "$(cat index.html)"

# Folders, files and refusals.
while read -r want path; do
  check "GET $path" "$want" "$(status "$url${path#/}")"
done <<'TABLE'
200 /o-nas.html
200 /podstrona/
301 /podstrona
404 /pusta/
404 /brak.html
404 /.ukryty
200 /wewnatrz.txt
404 /widoczny.txt
403 /na-zewnatrz.html
403 /../etc/hostname
403 /podstrona/../../etc/hostname
403 /%2e%2e/etc/hostname
403 /%2E%2E%2Fetc%2Fhostname
403 /..%5cetc%5chostname
TABLE
# A path just within the bound is looked up like any other (the server's
# matching of it must fit its threads' stacks).
check "a path of 8,000 characters" 404 "$(status "$url$(head -c 8000 /dev/zero | tr '\0' a)")"
check "a request line over 8 KB" 414 "$(status "$url$(head -c 9000 /dev/zero | tr '\0' a)")"
check "a header over 8 KB" 400 "$(status -H "X-Long: $(head -c 9000 /dev/zero | tr '\0' a)" "$url")"
check "a body over 64 KB" 413 "$(head -c 70000 /dev/zero | status --data-binary @- "$url")"
check "other methods" 405 "$(status -d x "$url")"
check "unknown methods" 400 "$(status -X FOO "$url")"
check "HEAD" 200 "$(status -I "$url")"

# A save: the event the pages' script listens for.
curl -sN --max-time 30 "${url}__kartownik/events?since=1" >"$work/events" &
pids+=($!)
until_found "stream opens" "$work/events" "^retry: "
printf ' ' >>index.tda
until_found "reload event" "$work/events" "^event: reload$"
until_found "its build" "$work/events" "^data: 2$"

# The same port again: refused, 64.
timeout 20 "$cli" serve --no-sync --port "$port" strona.tls >/dev/null 2>"$work/err2"
check "port in use rc" 64 "$?"
check "port in use message" "kartownik-cli: port $port jest zajęty; wybierz inny (--port N, --port 0: wolny)" \
  "$(head -n 1 "$work/err2")"

# The server is a module that only serve loads: every other start of the
# program goes without the HTTP library and what it brings (OpenSSL).
if command -v ldd >/dev/null; then
  check "libraries at start" "" "$(ldd "$cli" | grep -E 'httplib|libssl|libcrypto' || true)"
fi
# A program without its module, or with something else in its place: a
# clear message and 2, before any build.
mkdir -p "$work/alone/bin"
cp "$cli" "$work/alone/bin/kartownik-cli"
module=$(realpath -m "$work/alone/bin/$(realpath --relative-to="$(dirname "$cli")" "$module")")
mkdir -p "$(dirname "$module")"
for case in missing garbage; do
  [ "$case" = garbage ] && printf 'nie moduł' >"$module"
  timeout 20 "$work/alone/bin/kartownik-cli" serve --no-sync --port 0 strona.tls >/dev/null 2>"$work/err3"
  check "$case module rc" 2 "$?"
  grep -q "^kartownik-cli serve: nie mogę wczytać modułu serwera $module: .*; bez niego serve nie działa" "$work/err3" ||
    { echo "FAIL: $case module message: $(cat "$work/err3")" >&2; fail=1; }
done

kill -INT "$server"
for _ in $(seq 100); do kill -0 "$server" 2>/dev/null || break; sleep 0.1; done
wait "$server"
check "Ctrl-C rc" 0 "$?"
check "no temporary file" "" "$(ls -A | grep '\.tmp$' || true)"
check "the event stream ended" "" "$(jobs -r)"
exit $fail
