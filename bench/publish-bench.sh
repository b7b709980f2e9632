#!/usr/bin/env bash
# Times kartownik-cli publish of a site of N pages (default 10000, in 100
# folders, each page with the site's style sheet and image) to a pyftpdlib
# FTP server on 127.0.0.1: once the server has the site, a publish that
# sends nothing (with and without --changed-only) and one that sends the
# one page whose data file changed, each the median of five runs.
#
#   bench/publish-bench.sh BUILD_DIR [PAGES]
set -euo pipefail
. "$(dirname "$0")/bench_lib.sh"
build=$(cd "${1:?usage: publish-bench.sh BUILD_DIR [PAGES]}" && pwd)
pages=${2:-10000}
cli=$build/cli/kartownik-cli
python=/usr/bin/python3
[ -x "$python" ] || python=python3
work=$(mktemp -d)
server=""
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/site" "$work/served" "$work/home" "$work/etc"
cd "$work/site"
printf 'Opis: strona\r\n<html><head><link rel="stylesheet" href="/styl.css"></head>\r\n<body><img src="/logo.gif"><<<1>>></body></html>\r\n' > szablon.twz
printf 'body { background: url(tlo.png) }\r\n' > styl.css
printf 'GIF89a' > logo.gif
printf 'PNG' > tlo.png
{
  printf -- '-szablon.twz\r\n'
  for ((i = 0; i < pages; i++)); do printf 'f%02d/s%05d.tda\r\n' $((i % 100)) "$i"; done
} > strona.tls
"$python" - "$pages" <<'EOF'
import os, sys
for i in range(int(sys.argv[1])):
    folder = f"f{i % 100:02d}"
    os.makedirs(folder, exist_ok=True)
    with open(f"{folder}/s{i:05d}.tda", "w") as f:
        f.write(f"<<<1>>><p>Strona {i}: " + "treść " * 200 + "</p><<<\n")
EOF

port=$("$python" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$python" -c '
import sys, logging
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
logging.basicConfig(level=logging.WARNING)
auth = DummyAuthorizer()
auth.add_user("jan", "haslo", sys.argv[2], perm="elradfmwMT")
FTPHandler.authorizer = auth
# A short poll: the server runs its timed work (the replies after a
# transfer) between polls, which would otherwise pace every upload.
FTPServer(("127.0.0.1", int(sys.argv[1])), FTPHandler).serve_forever(timeout=0.001)
' "$port" "$work/served" 2>/dev/null &
server=$!
for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done
printf 'machine 127.0.0.1 login jan password haslo\n' > "$work/home/.netrc"
chmod 600 "$work/home/.netrc"
export HOME=$work/home KARTOWNIK_ETC=$work/etc
url=ftp://127.0.0.1:$port/
publish=("$cli" publish --no-sync "$url" strona.tls)

start=$(date +%s.%N)
"${publish[@]}" 2>&1 | tail -n 1
echo "first publish ($pages pages): $(echo "$(date +%s.%N) - $start" | bc) s"

edit='printf "<<<1>>>zmiana %s<<<\n" "$(date +%s%N)" > f00/s00000.tda; exec "$@"'
echo "== publish that sends nothing (every page rebuilt, none changed)"
bench_median 5 "${publish[@]}"
echo "== publish --changed-only that sends nothing"
bench_median 5 "$cli" publish --no-sync --changed-only "$url" strona.tls
echo "== publish --changed-only that sends one page"
bench_median 5 sh -c "$edit" sh "$cli" publish --no-sync --changed-only "$url" strona.tls
