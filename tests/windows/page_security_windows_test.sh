#!/usr/bin/env bash
# kartownik-cli.exe under Wine: a rebuilt page keeps its own DACL and
# attributes (hidden, system) and takes no other page's; nothing is said
# when every page kept its own. Wine keeps a file's DACL as far as the Unix
# permissions show it (an entry for the owner, one for everyone) and its
# attributes in the file's user.DOSATTRIB attribute, so those are what is
# set here, with file_security.exe; the rest (owner, group, protection,
# inherited entries, label) Wine does not keep.
# Usage: page_security_windows_test.sh WINE KARTOWNIK-CLI.EXE FILE_SECURITY.EXE
set -u
wine=$1 exe=$2 security=$3
: "${WINEPREFIX:?}"
work=$WINEPREFIX/drive_c/ps-$$ win='C:\ps-'$$
export KARTOWNIK_ETC=$win  # no macro file there: none is needed
scratch=$(mktemp -d) || { echo "cannot make a scratch folder (TMPDIR=${TMPDIR:-})" >&2; exit 1; }
trap 'rm -rf "$work" "$scratch"' EXIT
. "$(dirname "$0")/../test_lib.sh"
mkdir -p "$work"
# look PAGE: its DACL (SDDL) and attributes, on one line.
look() { "$wine" "$security" get "$win\\$1" | tr -d '\r' | tr '\n' ' '; }
attributes() { printf '%d' "0x$(look "$1" | awk '{print $2}')"; }
build() {  # build ARGS...: the pages p1..p5; sets rc and err
  "$wine" "$exe" build --quiet "$@" --template "$win\\t.twz" "$win"'\p1.tda' "$win"'\p2.tda' \
    "$win"'\p3.tda' "$win"'\p4.tda' "$win"'\p5.tda' 2>"$scratch/err"
  rc=$?
  err=$(tr -d '\r' <"$scratch/err")
}

for mode in "" "--jobs 1 --no-sync"; do
  rm -rf "${work:?}"/*
  printf 'opis\r\n<<<1>>>\r\n' >"$work/t.twz"
  for i in 1 2 3 4 5; do printf '<<<1>>>page%d\r\n' "$i" >"$work/p$i.tda"; done
  # shellcheck disable=SC2086
  build $mode
  check "[$mode] first build" "0 " "$rc $err"
  user=$(look p1.html | sed -n 's/^O:\([^G]*\)G:.*/\1/p')
  [ -n "$user" ] || { echo "FAIL [$mode] no owner read: $(look p1.html)" >&2; fail=1; continue; }
  # p2 closed to everyone but its owner and the system; p3 hidden and a
  # system file; p5 is made anew by the rebuild.
  "$wine" "$security" set "$win"'\p2.html' "D:P(A;;FA;;;SY)(A;;FA;;;$user)" || fail=1
  "$wine" "$security" attrib "$win"'\p3.html' 6 || fail=1
  rm "$work/p5.html"
  own2=$(look p2.html) own3=$(look p3.html)
  case $own2 in *";;;WD)"*) echo "FAIL [$mode] the DACL was not set: $own2" >&2; fail=1 ;; esac
  for i in 2 3; do printf '<<<1>>>new%d\r\n' "$i" >"$work/p$i.tda"; done
  for round in 1 2; do
    # shellcheck disable=SC2086
    build $mode
    check "[$mode] rebuild $round" "0 " "$rc $err"
    check "[$mode] rebuild $round: p2 rebuilt" new2 "$(tr -d '\r' <"$work/p2.html")"
    check "[$mode] rebuild $round: p3 rebuilt" new3 "$(tr -d '\r' <"$work/p3.html")"
    check "[$mode] rebuild $round: p2 keeps its DACL" "$own2" "$(look p2.html)"
    check "[$mode] rebuild $round: p3 keeps hidden and system" 6 "$(($(attributes p3.html) & 6))"
    # The others have what a new page has.
    fresh=$(look p5.html)
    for i in 1 3 4; do
      check "[$mode] rebuild $round: p$i's DACL" "${fresh%% *}" "$(look p$i.html | awk '{print $1}')"
    done
    for i in 1 2 4 5; do
      check "[$mode] rebuild $round: p$i not hidden or system" 0 "$(($(attributes p$i.html) & 6))"
    done
    check "[$mode] rebuild $round: nothing left" "" "$(cd "$work" && find . -name '.*' ! -name .)"
  done
done

# A page of another user (Wine shows the owner of a file of another Unix
# user as the anonymous logon) cannot be given back to its owner: it gets the
# builder's, and the run says so once, as on Linux, with status 1.
if [ "$(id -u)" = 0 ] && chown nobody "$work/p1.html" "$work/p4.html"; then
  case $(look p1.html) in O:AN*) ;; *) echo "FAIL another user's page: $(look p1.html)" >&2; fail=1 ;; esac
  printf '<<<1>>>new1\r\n' >"$work/p1.tda"
  build
  check "another user's pages: status" 1 "$rc"
  # Pages are prepared on several threads: either may be the one named.
  check "another user's pages: said once" "Uwaga!: Nie mogę zachować właściciela, grupy, uprawnień lub atrybutów pliku HTML $win\\pN.html
Taka strona ma to, co dostaje nowy plik w jej folderze" "$(sed 's/\\p[14]\.html$/\\pN.html/' <<<"$err")"
  check "another user's page: rebuilt" new1 "$(tr -d '\r' <"$work/p1.html")"
  check "another user's page: the builder's" "O:$user" "$(look p1.html | sed 's/G:.*//')"
  check "another user's pages: nothing left" "" "$(cd "$work" && find . -name '.*' ! -name .)"
else
  echo "SKIP: not root: a page of another user not tried"
fi
exit $fail
