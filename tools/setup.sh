#!/usr/bin/env bash
# Installs the Debian packages listed in tools/deps/*.txt that are missing:
# every list, or with --quick-start only the lists marked with a line
# "#: quick-start" (what building and running the programs needs; the test,
# cross-build and packaging tools are in the other lists) and the lists
# named after it (--quick-start package: also tools/deps/package.txt). Runs
# apt-get as root, or through sudo, and waits for the package database while
# another apt-get holds it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lists=("$here"/deps/*.txt)
if [ "${1:-}" = "--quick-start" ]; then
  shift
  mapfile -t lists < <(grep -lx '#: quick-start' "${lists[@]}")
  for name in "$@"; do
    [ -f "$here/deps/$name.txt" ] || { echo "$0: no list tools/deps/$name.txt" >&2; exit 64; }
    lists+=("$here/deps/$name.txt")
  done
elif [ $# -gt 0 ]; then
  echo "usage: $0 [--quick-start [LIST]...]" >&2
  exit 64
fi
mapfile -t wanted < <(cat "${lists[@]}" | sed -e 's/#.*//' -e 's/[[:space:]]//g' | grep -v '^$' | sort -u)
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}" >&2
  apt=(apt-get -o DPkg::Lock::Timeout=600)
  $sudo "${apt[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive $sudo "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
