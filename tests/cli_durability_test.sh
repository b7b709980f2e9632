#!/usr/bin/env bash
# kartownik-cli leaves a clean folder and a truthful exit status however its
# writes end: a closed pipe, the file size limit, temporary files of a killed
# earlier run, page names at the length limit, concurrent settings changes, a
# full standard output, a page that outgrows the memory, a SOURCE_DATE_EPOCH
# out of range.
set -u
cli=$(realpath "$1")
examples=$(realpath "$2")
[ -x "$cli" ] || { echo "no program: $1" >&2; exit 1; }
work=$(mktemp -d) || { echo "cannot make a scratch folder (TMPDIR=${TMPDIR:-})" >&2; exit 1; }
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/test_lib.sh"
temps() { find "$1" -name '*.tmp' | wc -l; }
export KARTOWNIK_ETC="$work/etc"
mkdir "$work/etc"
unset SOURCE_DATE_EPOCH

# A site of 200 pages of 50 KB, every other data file missing (a warning
# each), all pages "old" before the run.
site=$work/site
mkdir "$site"
printf 'opis\r\n<<<1>>>\r\n' >"$site/t.twz"
{ printf '<<<1>>>'; head -c 50000 /dev/zero | tr '\0' 'y'; printf '\r\n'; } >"$site/d.tda"
files=()
for i in $(seq 1 200); do
  if [ $((i % 2)) = 0 ]; then cp "$site/d.tda" "$site/p$i.tda"; fi
  printf 'old\r\n' >"$site/p$i.html"
  files+=("$site/p$i.tda")
done
pages_whole() {  # every page old (5 bytes) or new (50004 bytes)
  wc -c "$site"/p*.html | awk '$2 != "total" && $1 != 5 && $1 != 50004 {print $2}'
}

# A reader that goes away: the run's messages fail to be written, which is
# no reason to leave temporary pages; the status says output was lost.
for jobs in 1 4; do
  "$cli" build --jobs "$jobs" --template "$site/t.twz" "${files[@]}" 2>&1 | head -c 10 >/dev/null
  rc=${PIPESTATUS[0]}
  check "closed pipe, --jobs $jobs: exit" 2 "$rc"
  check "closed pipe, --jobs $jobs: temporary files" 0 "$(temps "$site")"
  check "closed pipe, --jobs $jobs: pages" "" "$(pages_whole)"
done

# The file size limit (10 KB) below a page's size: the page cannot be
# written, the run stops with its message, the old page stays.
for i in $(seq 1 200); do printf 'old\r\n' >"$site/p$i.html"; done
for jobs in 1 4; do
  err=$(ulimit -f 10; "$cli" build --quiet --jobs "$jobs" --template "$site/t.twz" "$site/p2.tda" 2>&1)
  rc=$?
  check "size limit, --jobs $jobs: exit" 2 "$rc"
  check "size limit, --jobs $jobs: message" "Uwaga!: Nie mogę zapisać pliku HTML $site/p2.html
Przerywam działanie" "$err"
  check "size limit, --jobs $jobs: old page" "old" "$(tr -d '\r' <"$site/p2.html")"
  check "size limit, --jobs $jobs: temporary files" 0 "$(temps "$site")"
done

# Temporary files a killed run left: removed when a run writes into their
# folder; those of a live process and files that only look alike stay.
dead=$(sh -c 'echo $$')
live=$$
stale=(".p2.html.$dead-0.tmp" ".p4.html.$dead-17.tmp" ".other.html.$dead-3.tmp")
kept=(".p2.html.$live-0.tmp" ".p2.html.x-0.tmp" "p2.html.$dead-0.tmp" ".p2.html.$dead-0.tmp.bak")
for f in "${stale[@]}" "${kept[@]}"; do echo partial >"$site/$f"; done
"$cli" build --quiet --template "$site/t.twz" "$site/p2.tda"; check "sweep: exit" 0 "$?"
for f in "${stale[@]}"; do
  [ -e "$site/$f" ] && { echo "FAIL: stale temporary file $f left" >&2; fail=1; }
done
for f in "${kept[@]}"; do
  [ -e "$site/$f" ] || { echo "FAIL: $f was removed" >&2; fail=1; }
  rm -f "$site/$f"
done

# Only files that are ours, stale and unheld go: another user's, one that a
# live build holds locked (whatever its number says: a build in another PID
# namespace) and one in the folder a page's link points to stay. A run that
# finds every page up to date still sweeps the folders of its pages.
if [ "$(id -u)" = 0 ] && command -v flock >/dev/null; then
  mkdir "$work/elsewhere"
  rm -f "$site/p6.html"
  ln -s ../elsewhere/p6.html "$site/p6.html"
  echo partial >"$work/elsewhere/.p6.html.$dead-0.tmp"
  echo partial >"$site/.p2.html.$dead-5.tmp"
  echo partial >"$site/.p2.html.$dead-6.tmp"
  echo partial >"$site/.p4.html.$dead-7.tmp"
  chown nobody "$site/.p2.html.$dead-6.tmp"
  flock -x "$site/.p4.html.$dead-7.tmp" sleep 30 &
  holder=$!
  for _ in $(seq 1 50); do
    flock -n -x "$site/.p4.html.$dead-7.tmp" true || break
    sleep 0.1
  done
  "$cli" build --quiet --template "$site/t.twz" "$site/p2.tda" "$site/p6.tda"; check "owners: exit" 0 "$?"
  [ -e "$site/.p2.html.$dead-5.tmp" ] && { echo "FAIL: a stale file of ours was left" >&2; fail=1; }
  for f in "$site/.p2.html.$dead-6.tmp" "$site/.p4.html.$dead-7.tmp" "$work/elsewhere/.p6.html.$dead-0.tmp"; do
    [ -e "$f" ] || { echo "FAIL: ${f#"$work"/} was removed" >&2; fail=1; }
  done
  [ -L "$site/p6.html" ] && { echo "FAIL: the linked page p6 is still a link" >&2; fail=1; }
  kill "$holder" 2>/dev/null
  wait "$holder" 2>/dev/null
  rm -f "$site/.p2.html.$dead-6.tmp" "$site/.p4.html.$dead-7.tmp" "$site/p6.html"
  rm -rf "$work/elsewhere"
  for jobs in 1 4; do
    echo partial >"$site/.p2.html.$dead-9.tmp"
    "$cli" build --quiet --changed-only --jobs "$jobs" --template "$site/t.twz" "$site/p2.tda"
    check "up to date, --jobs $jobs: exit" 0 "$?"
    check "up to date, --jobs $jobs: temporary files" 0 "$(temps "$site")"
  done
else
  echo "SKIP: not root or no flock: the owner and lock rules of the sweep are not tried"
fi

# A scratch build (--no-sync) writes the same pages.
cp "$site/p2.html" "$work/synced.html"
"$cli" build --quiet --no-sync --template "$site/t.twz" "$site/p2.tda"; check "--no-sync: exit" 0 "$?"
cmp -s "$site/p2.html" "$work/synced.html" || { echo "FAIL: --no-sync page differs" >&2; fail=1; }

# Page names at the length limit: the temporary name still fits.
long=$work/long
mkdir "$long"
for page_len in 243 250 255; do
  name=$(head -c $((page_len - 5)) /dev/zero | tr '\0' 'n')
  cp "$site/d.tda" "$long/$name.tda"
  err=$(cd "$long" && "$cli" build --quiet --template "$site/t.twz" "$name.tda" 2>&1); rc=$?
  check "page name of $page_len bytes: exit" 0 "$rc"
  check "page name of $page_len bytes: message" "" "$err"
  check "page name of $page_len bytes: size" 50004 "$(stat -c %s "$long/$name.html" 2>/dev/null)"
  check "page name of $page_len bytes: temporary files" 0 "$(temps "$long")"
done

# Three settings changes at once: none is lost.
lost=0
for round in $(seq 1 25); do
  rm -f "$work/etc/kartownik.conf"
  "$cli" settings set PLIKI=TDA &
  "$cli" settings set DATA=NOWSZA &
  "$cli" settings set LISTA=ZACHOWAJ &
  wait
  got=$("$cli" settings | grep -c -x -e PLIKI=TDA -e DATA=NOWSZA -e LISTA=ZACHOWAJ)
  [ "$got" = 3 ] || lost=$((lost + 1))
done
check "concurrent settings set: rounds that lost a change" 0 "$lost"

# A full standard output is an error, not a clean run.
if [ -w /dev/full ]; then
  "$cli" settings >/dev/full 2>/dev/null; check "settings >/dev/full: exit" 2 "$?"
  "$cli" build --dry-run --template "$site/t.twz" "$site/p2.tda" >/dev/full 2>/dev/null
  check "dry run >/dev/full: exit" 2 "$?"
  "$cli" --help >/dev/full 2>/dev/null; check "--help >/dev/full: exit" 2 "$?"
else
  echo "SKIP: no /dev/full: full standard output not tried"
fi

# A page that outgrows the memory (each of 60 commands makes it 32 times
# longer): the run stops with a message naming the page, the old page stays,
# nothing is left. A sanitized program cannot run under an address space
# limit, and its allocator aborts rather than fail: it is not tried.
if (ulimit -v 1000000; "$cli" --help >/dev/null 2>&1) 2>/dev/null; then
  mem=$work/mem
  mkdir -p "$mem/etc"
  { printf 'EMAIL\r\n'
    for i in $(seq 1 60); do printf '"a" "%s"\r\n' "$(head -c 32 /dev/zero | tr '\0' a)"; done
    printf '""\r\n'; } >"$mem/etc/default.makro"
  printf 'opis\r\n<<<1>>>\r\n' >"$mem/t.twz"
  printf '<<<1>>>a\r\n' >"$mem/big.tda"
  cp "$site/d.tda" "$mem/small.tda"
  printf 'old\r\n' >"$mem/big.html"
  for jobs in 1 4; do
    err=$(cd "$mem" && ulimit -v 1000000 && KARTOWNIK_ETC="$mem/etc" \
          "$cli" build --quiet --jobs "$jobs" --option EMAIL --template t.twz small.tda big.tda 2>&1)
    rc=$?
    check "out of memory, --jobs $jobs: exit" 2 "$rc"
    check "out of memory, --jobs $jobs: message" "Uwaga!: Za mało pamięci, by zbudować plik HTML $mem/big.html
Przerywam działanie" "$err"
    check "out of memory, --jobs $jobs: old page" "old" "$(tr -d '\r' <"$mem/big.html")"
    check "out of memory, --jobs $jobs: temporary files" 0 "$(temps "$mem")"
  done
  # A data file larger than the memory there is (20 GB, sparse) is refused
  # before any of it is read, with the page's name and the file's size.
  if truncate -s 20G "$mem/huge.tda" 2>/dev/null; then
    printf 'old\r\n' >"$mem/huge.html"
    for jobs in 1 4; do
      err=$(cd "$mem" && ulimit -v 1000000 && KARTOWNIK_ETC="$mem/etc" \
            "$cli" build --quiet --jobs "$jobs" --template t.twz small.tda huge.tda 2>&1)
      check "huge data file, --jobs $jobs: exit and message" "2 Uwaga!: Za mało pamięci, by zbudować plik HTML $mem/huge.html (plik danych ma 20480 MB)
Przerywam działanie" "$? $err"
      check "huge data file, --jobs $jobs: old page" "old" "$(tr -d '\r' <"$mem/huge.html")"
    done
    rm -f "$mem/huge.tda"
  fi
else
  echo "SKIP: the program does not run under an address space limit (sanitized?): out of memory not tried"
fi

# SOURCE_DATE_EPOCH: a value no date can show is refused, the last day of
# 9999 is shown (as the date tag shows years: 20 and two digits).
mkdir "$work/ex"
copy_example_site "$examples" "$work/ex/site"
cp -r "$examples/etc" "$work/ex/"
for bad in 9223372036854775807 253402300800 -1 12abc " 5" 1.5; do
  err=$(cd "$work/ex/site" && SOURCE_DATE_EPOCH=$bad KARTOWNIK_ETC="$work/ex/etc" \
        "$cli" build --quiet strona.tls 2>&1); rc=$?
  check "SOURCE_DATE_EPOCH=$bad: exit" 64 "$rc"
  case "$err" in
    *"SOURCE_DATE_EPOCH=$bad nie jest liczbą sekund od 0 do 253402300799"*) ;;
    *) echo "FAIL SOURCE_DATE_EPOCH=$bad: message [$err]" >&2; fail=1 ;;
  esac
done
(cd "$work/ex/site" && SOURCE_DATE_EPOCH=253402300799 KARTOWNIK_ETC="$work/ex/etc" \
   "$cli" build --quiet strona.tls); check "SOURCE_DATE_EPOCH at the end of 9999: exit" 0 "$?"
grep -q '31.12.2099' "$work/ex/site/index.html" || { echo "FAIL: date of the last epoch" >&2; fail=1; }

exit $fail
