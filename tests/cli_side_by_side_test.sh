#!/usr/bin/env bash
# Builds beside each other and under a low limit: two builds of one site at
# once, a build in another PID namespace beside a build of the same folder,
# and few files allowed open at once. Each ends with every page written and
# no temporary file left.
set -u
cli=$(realpath "$1")
[ -x "$cli" ] || { echo "no program: $1" >&2; exit 1; }
work=$(mktemp -d) || { echo "cannot make a scratch folder (TMPDIR=${TMPDIR:-})" >&2; exit 1; }
two=
trap 'rm -rf "$work" ${two:+"$two"}' EXIT
. "$(dirname "$0")/test_lib.sh"
temps() { find "$1" -name '*.tmp' | wc -l; }
export KARTOWNIK_ETC="$work/etc"
mkdir "$work/etc"
unset SOURCE_DATE_EPOCH
site=$work/site
mkdir "$site"
printf 'opis\r\n<<<1>>>\r\n' >"$site/t.twz"
{ printf '<<<1>>>'; head -c 50000 /dev/zero | tr '\0' 'y'; printf '\r\n'; } >"$site/d.tda"

# Two builds of one site at once on a memory file system, where threads put
# pages in place ahead of the run's order and a run that stops takes them
# back: the one that stops (a page that is a folder) takes back only its own
# pages, never the other build's, which ends with every page new.
if [ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ]; then
  two=$(mktemp -d /dev/shm/kartownik-two.XXXXXX)
  printf 'opis\r\n<<<1>>>\r\n' >"$two/t.twz"
  pair=()
  for i in $(seq 100 499); do
    printf '<<<1>>>new%d\r\n' "$i" >"$two/p$i.tda"
    pair+=("$two/p$i.tda")
  done
  mkdir "$two/zz.html"
  printf '<<<1>>>x' >"$two/zz.tda"
  rounds_bad=0
  for round in $(seq 1 25); do
    for i in $(seq 100 499); do printf 'old\r\n' >"$two/p$i.html"; done
    "$cli" build --quiet --jobs 4 --template "$two/t.twz" "${pair[@]}" &
    good=$!
    "$cli" build --quiet --jobs 4 --template "$two/t.twz" "${pair[@]}" "$two/zz.tda" 2>/dev/null
    wait "$good"
    rc=$?
    stale=$(grep -l '^old' "$two"/p*.html | wc -l)
    if [ "$rc" != 0 ] || [ "$stale" != 0 ]; then rounds_bad=$((rounds_bad + 1)); fi
  done
  check "two builds at once: rounds with a failure or stale pages" 0 "$rounds_bad"
  rm -rf "$two"
  two=
else
  echo "SKIP: no memory file system at /dev/shm: two builds at once are not tried"
fi

# Few files allowed open at once: the run keeps within the limit (fewer
# threads, fewer pages waiting, or none) and writes every page.
low=$work/low
mkdir "$low"
low_files=()
for i in $(seq 1 400); do
  printf '<<<1>>>%d\r\n' "$i" >"$low/q$i.tda"
  low_files+=("$low/q$i.tda")
done
for run in "10 " "10 --no-sync" "10 --no-sync" "10 --no-sync" "10 --no-sync" "10 --no-sync" \
           "24 --no-sync" "64 --no-sync"; do
  # shellcheck disable=SC2086
  err=$(ulimit -n ${run% *}; "$cli" build --quiet --jobs 15 ${run#* } --template "$site/t.twz" "${low_files[@]}" 2>&1)
  check "ulimit -n $run: exit" "0 " "$? $err"
done
check "ulimit -n: pages" 400 "$(ls "$low"/q*.html | wc -l)"
check "ulimit -n: temporary files" 0 "$(temps "$low")"
rm -rf "$low"

# A build in another PID namespace beside a build of the same folder: the
# running build's temporary files are locked, so the other's sweep leaves
# them, and both succeed.
if [ "$(id -u)" = 0 ] && unshare -p -f true 2>/dev/null; then
  ns=$work/ns
  mkdir "$ns"
  many=()
  for i in $(seq 1 150); do
    cp "$site/d.tda" "$ns/q$i.tda"
    printf 'old\r\n' >"$ns/q$i.html"
    many+=("$ns/q$i.tda")
  done
  for round in 1 2 3; do
    "$cli" build --quiet --jobs 1 --template "$site/t.twz" "${many[@]}" &
    long_build=$!
    for _ in 1 2 3; do
      unshare -p -f "$cli" build --quiet --jobs 1 --template "$site/t.twz" "$ns/q1.tda" ||
        { echo "FAIL: the build in its own PID namespace failed" >&2; fail=1; }
    done
    wait "$long_build"
    check "two PID namespaces, round $round: exit" 0 "$?"
  done
  check "two PID namespaces: temporary files" 0 "$(temps "$ns")"
  rm -rf "$ns"
else
  echo "SKIP: not root or no unshare -p: builds in two PID namespaces are not tried"
fi

exit $fail
