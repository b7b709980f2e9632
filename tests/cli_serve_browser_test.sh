#!/usr/bin/env bash
# A real browser (Debian's chromium, headless) loads a page that
# kartownik-cli serve sends and loads it again by itself after a save to
# its data file. The server's request log tells what the browser asked for.
set -u
set -m  # the server and the browser run as jobs of their own
cli=$1
examples=$2
browser=$(command -v chromium || true)
if [ -z "$browser" ]; then
  if [ "${CI:-}" = true ]; then echo "FAIL: chromium is not installed (tools/deps/serve.txt)" >&2; exit 1; fi
  echo "SKIP: chromium is not installed (Debian: chromium)"
  exit 77
fi
work=$(mktemp -d) || { echo "cannot make a scratch folder (TMPDIR=${TMPDIR:-})" >&2; exit 1; }
server=""
chrome=""
trap '[ -n "$chrome" ] && kill -- -"$chrome" 2>/dev/null; [ -n "$server" ] && kill "$server" 2>/dev/null
      rm -rf "$work"' EXIT
. "$(dirname "$0")/wait_lib.sh"
cp -r "$examples/site" "$examples/etc" "$work/"
export KARTOWNIK_ETC="$work/etc" SOURCE_DATE_EPOCH=1015329600
cd "$work/site"

"$cli" serve --no-sync --log --port 0 strona.tls >"$work/out" 2>"$work/err" &
server=$!
until_found "address" "$work/out" "^Serwer: http://127.0.0.1:[0-9]*/$" 1 || exit 1
url=$(sed -n 's/^Serwer: //p' "$work/out")

sandbox=()
[ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)  # Chromium's sandbox refuses root
"$browser" --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync --user-data-dir="$work/profile" "${sandbox[@]}" \
  "$url" >"$work/browser.log" 2>&1 &
chrome=$!
until_found "the page loaded" "$work/err" "^GET / 200$" 1 || exit 1

# The page's script listens for the build; a save makes the browser load it
# again (a build before its stream opened is told by the generation it was
# sent with).
printf ' ' >>index.tda
until_found "the page reloaded after the save" "$work/err" "^GET / 200$" 2

kill -- -"$chrome" 2>/dev/null
wait "$chrome" 2>/dev/null
chrome=""
kill -INT "$server"
wait "$server"
rc=$?
server=""
[ "$rc" -eq 0 ] || { echo "FAIL: serve ended with $rc after Ctrl-C" >&2; fail=1; }
exit $fail
