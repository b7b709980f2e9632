#!/usr/bin/env bash
# Builds the Windows release (the windows preset, MinGW-w64, in build-win/)
# and packs it twice, from one installed tree: the installer
# kartownik-VERSION-win64-setup.exe (NSIS, packaging/windows/kartownik.nsi.in)
# and the portable kartownik-VERSION-win64.zip, both in build-win/package/.
# The programs are stripped. The last line printed is the installer's path.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup.sh"
build=$top/build-win
# serve's server: Debian's source of cpp-httplib, with its patches.
"$top/tools/debian-source.sh" cpp-httplib "$build/deps" >/dev/null
cmake --preset windows -S "$top" -DKARTOWNIK_REQUIRE_PARTS=windows-serve >/dev/null
cmake --build --preset windows
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
out=$build/package
stage=$out/Kartownik
rm -rf "$out"
mkdir -p "$out"
cmake --install "$build" --prefix "$stage" --strip >/dev/null

# The tree's files for the installer: SetOutPath and File for each folder's
# files, then (for the uninstaller) Delete for each file and RMDir for each
# folder, the deepest first, so that a folder the user has put files in stays.
files=$out/files.nsh
(
  cd "$stage"
  if find . | grep -q '[$"`]'; then
    echo "windows-package.sh: a file name in the installed tree holds \$, \" or \`" >&2
    exit 1
  fi
  echo '!ifndef UNINSTALL'
  find . -type d | LC_ALL=C sort | while read -r dir; do
    rel=${dir#.}
    [ -n "$(find "$dir" -maxdepth 1 -type f)" ] || continue
    echo "  SetOutPath \"\$INSTDIR${rel//\//\\}\""
    find "$dir" -maxdepth 1 -type f | LC_ALL=C sort | while read -r file; do
      echo "  File \"$stage/${file#./}\""
    done
  done
  echo '!else'
  find . -type f | LC_ALL=C sort | while read -r file; do
    rel=${file#./}
    echo "  Delete \"\$INSTDIR\\${rel//\//\\}\""
  done
  find . -mindepth 1 -type d | LC_ALL=C sort -r | while read -r dir; do
    rel=${dir#./}
    echo "  RMDir \"\$INSTDIR\\${rel//\//\\}\""
  done
  echo '!endif'
) >"$files"

setup=$out/kartownik-$version-win64-setup.exe
makensis -V2 -INPUTCHARSET UTF8 "-DSTAGE=$stage" "-DFILES=$files" "-DOUTFILE=$setup" \
  "$build/packaging/kartownik.nsi" >&2
(cd "$out" && cmake -E tar cf "kartownik-$version-win64.zip" --format=zip Kartownik)
echo "$out/kartownik-$version-win64.zip" >&2
echo "$setup"
