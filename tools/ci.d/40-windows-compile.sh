#!/usr/bin/env bash
# Compiles the core library and kartownik-cli for Windows with MinGW-w64, so
# that nothing POSIX-only slips into the shared code.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cxx=$(command -v x86_64-w64-mingw32-g++-posix || command -v x86_64-w64-mingw32-g++ || true)
if [ -z "$cxx" ]; then
  echo "no MinGW-w64 compiler; skipping the Windows compile check"
  exit 0
fi
inc=$(mktemp -d)
trap 'rm -rf "$inc"' EXIT
ln -s /usr/include/CLI "$inc/CLI"
# The header CMake generates, with stand-in values.
mkdir "$inc/platform"
sed -e 's/@[A-Z_]*@/0/g' "$top/cmake/build_info.h.in" > "$inc/platform/build_info.h"
cd "$top"
count=0
for src in platform/*.cc platform/win32/*.cc core/*.cc files/*.cc cli/*.cc; do
  "$cxx" -std=c++20 -Wall -Wextra -Werror -O1 -I. -I"$inc" -c "$src" -o "$inc/out.o"
  count=$((count + 1))
done
echo "Windows compile check: $count files"
