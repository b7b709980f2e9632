#!/usr/bin/env bash
# An interrupted kartownik-cli build (Ctrl-C, SIGTERM, SIGQUIT and the other
# signals that end a process) leaves every page old or new, whole, and no
# temporary file behind.
set -u
# Job control: a background job then keeps SIGINT and SIGQUIT, which a
# non-interactive shell would make it ignore.
set -m
ulimit -c 0
cli=$(realpath "$1")
[ -x "$cli" ] || { echo "no program: $1" >&2; exit 1; }
work=$(mktemp -d) || { echo "cannot make a scratch folder (TMPDIR=${TMPDIR:-})" >&2; exit 1; }
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir etc site
printf 'opis\r\n<<<1>>>\r\n' > site/t.twz
{ printf '<<<1>>>'; head -c 1000000 /dev/zero | tr '\0' 'x'; printf '\r\n'; } > site/p1.tda
for i in $(seq 2 300); do cp site/p1.tda "site/p$i.tda"; done
export KARTOWNIK_ETC="$work/etc"
fail=0
# new_pages: how many pages of the run are in place (1000004 bytes).
new_pages() { find site -name '*.html' -size 1000004c | wc -l; }
for sig in INT TERM QUIT HUP USR1 ALRM; do
  # The signal goes once the run has put its first page, and its tenth, in
  # place: in the middle of the pages, never before them.
  for after in 1 10; do
    for i in $(seq 1 300); do printf 'old\r\n' > "site/p$i.html"; done
    "$cli" build --quiet --jobs 4 --template site/t.twz site/*.tda &
    pid=$!
    for _ in $(seq 3000); do
      [ "$(new_pages)" -ge "$after" ] && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.01
    done
    kill -s "$sig" "$pid" 2>/dev/null
    wait "$pid"
    rc=$?
    done_pages=$(new_pages)
    # Ended by the signal, as the shell reports it (128 + its number), with
    # pages still to come: the signal came in the middle of the run.
    if [ "$rc" != $((128 + $(kill -l "$sig"))) ] || [ "$done_pages" -lt "$after" ] || [ "$done_pages" -ge 300 ]; then
      echo "FAIL: SIG$sig after $after pages did not land in the middle of the run: exit $rc, $done_pages of 300 pages new" >&2
      fail=1
    fi
    leftovers=$(find site -name '*.tmp' | wc -l)
    if [ "$leftovers" -ne 0 ]; then
      echo "FAIL: SIG$sig after $after pages left $leftovers temporary files (exit $rc)" >&2
      fail=1
      # Cleared, so that the next round reports only its own.
      find site -name '*.tmp' -delete
    fi
    # An old page holds "old" and CR LF (5 bytes), a new one 1000004 bytes.
    broken=$(wc -c site/*.html | awk '$2 != "total" && $1 != 5 && $1 != 1000004 {print $2}')
    if [ -n "$broken" ]; then
      echo "FAIL: SIG$sig after $after pages: neither old nor whole: $broken" >&2
      fail=1
    fi
  done
done
exit $fail
