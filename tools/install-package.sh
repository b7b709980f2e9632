#!/usr/bin/env bash
# Builds the Debian package (kartownik_VERSION_ARCH.deb) with Debian's build
# flags and installs it with apt-get. With --no-install it only builds it.
# The build tree is build-package/ (KARTOWNIK_PACKAGE_BUILD_DIR); the last
# line printed is the package's path.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${KARTOWNIK_PACKAGE_BUILD_DIR:-$top/build-package}
install=1
[ "${1:-}" = "--no-install" ] && install=0
# What the programs' build needs, and the packaging tools; not the tests'.
"$top/tools/setup.sh" --quick-start package

# Debian's flags: optimisation, hardening (fortify, stack protector, relro,
# bindnow) and debug information, which cpack strips.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
CFLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags"
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
export CFLAGS CXXFLAGS LDFLAGS

rm -f "$build"/kartownik_*.deb
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
  -DBUILD_TESTING=OFF -DKARTOWNIK_BUILD_BENCH=OFF -DKARTOWNIK_BUILD_FUZZ=OFF >/dev/null
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}
cmake --build "$build" -j "$jobs"
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/kartownik_*.deb)

if [ "$install" = 1 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq "$deb" >/dev/null
fi
echo "$deb"
