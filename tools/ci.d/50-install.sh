#!/usr/bin/env bash
# The installed program: installs into a DESTDIR and compares the tree with
# packaging/installed-files.txt, validates the desktop, AppStream and MIME
# files and the manual pages, builds the Debian package and checks it with
# lintian, installs it with apt-get, runs the installed programs on a copy of
# the installed example site with an empty home folder, removes the package
# and checks that no file of it is left.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The package build: a scratch one, unless the caller shares one (.ci/run).
export KARTOWNIK_PACKAGE_BUILD_DIR=${KARTOWNIK_PACKAGE_BUILD_DIR:-$work/build}
fail() { echo "FAIL: $*" >&2; exit 1; }

deb=$("$top/tools/install-package.sh" --no-install | tail -n 1)
version=$(dpkg-deb -f "$deb" Version)
echo "package: $(basename "$deb")"

# The installed tree.
DESTDIR=$work/root cmake --install "$KARTOWNIK_PACKAGE_BUILD_DIR" >/dev/null
(cd "$work/root" && find . ! -type d | sed 's#^\./#/#' | LC_ALL=C sort) > "$work/files"
# @LIBDIR@: the build's library folder below /usr (Debian: lib/ and the
# architecture's triplet).
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$KARTOWNIK_PACKAGE_BUILD_DIR/CMakeCache.txt")
[ -n "$libdir" ] || fail "no CMAKE_INSTALL_LIBDIR in the package build's cache"
grep -v '^#' "$top/packaging/installed-files.txt" | sed "s#@LIBDIR@#$libdir#" | LC_ALL=C sort > "$work/expected"
diff -u "$work/expected" "$work/files" || fail "the installed files differ from packaging/installed-files.txt"
[ "$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print substr($6, 2)}' | LC_ALL=C sort)" = "$(cat "$work/expected")" ] ||
  fail "the package's files differ from packaging/installed-files.txt"
share=$work/root/usr/share
desktop-file-validate "$share/applications/kartownik.desktop"
appstreamcli validate --no-net --pedantic "$share/metainfo/kartownik.metainfo.xml"
grep -q "<release version=\"$version\"" "$share/metainfo/kartownik.metainfo.xml" ||
  fail "the AppStream release is not $version"
xmllint --noout "$share/mime/packages/kartownik.xml"
grep -qx "Exec=/usr/bin/kartownik -Automation" "$share/dbus-1/services/Kartownik.Application.service" ||
  fail "the D-Bus service file does not start /usr/bin/kartownik"
for page in "$share"/man/man1/*.1.gz; do
  warnings=$( { zcat "$page" | groff -k -ww -z -Tutf8 -man; } 2>&1)
  [ -z "$warnings" ] || fail "groff warns on $(basename "$page"): $warnings"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man warns on $(basename "$page"): $warnings"
done
bash -n "$share/bash-completion/completions/kartownik-cli"

# The package: control data, no maintainer scripts, lintian.
dpkg-deb -f "$deb" Package Version Architecture Section Depends Recommends
[ "$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -v '^\./$' | LC_ALL=C sort | tr '\n' ' ')" = "./control ./md5sums " ] ||
  fail "the package has control files other than control and md5sums"
dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' || fail "no shared-library dependencies"
lintian --display-info --pedantic "$deb" 2>&1 | grep -v 'running with root privileges' || true
lintian --fail-on error,warning "$deb" >/dev/null 2>&1 || fail "lintian reports errors or warnings"

# Installed with apt-get, on a machine that does not hold it already.
if dpkg-query -W -f='${Status}' kartownik 2>/dev/null | grep -q 'install ok installed'; then
  echo "kartownik is installed on this machine already; the install and removal checks are skipped"
  exit 0
fi
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq "$deb" >/dev/null
removed=0
remove() {
  [ "$removed" = 1 ] && return
  removed=1
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 remove -y -qq kartownik >/dev/null
}
trap 'remove; rm -rf "$work"' EXIT

[ "$(kartownik-cli --version)" = "kartownik-cli (Kartownik stron WWW) $version" ] ||
  fail "kartownik-cli --version: $(kartownik-cli --version)"
home=$work/home
mkdir "$home"
cp -r /usr/share/doc/kartownik/examples/site "$work/site"
run() { (cd "$work/site" && env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 "$@"); }
out=$(run kartownik-cli settings)
printf '%s\n' "$out" | grep -qx '# Plik makro: /usr/share/kartownik/default.makro' ||
  fail "the installed macro file is not in use: $out"
err=$(run kartownik-cli build --quiet strona.tls 2>&1) || fail "the example site's build failed: $err"
[ -z "$err" ] || fail "the example site's build had messages: $err"
grep -q 'iso-8859-2' "$work/site/index.html" || fail "the installed macro file was not applied"
out=$(run kartownik-cli build --quiet wszystko.tls 2>&1) || fail "the list of lists failed: $out"
# serve loads its server's module from where the package put it, and serves
# the built pages.
# (exec: its process is the program's own, which the TERM below reaches;
# a job of this shell ignores Ctrl-C.)
(cd "$work/site" && exec env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 \
  kartownik-cli serve --no-sync --quiet --port 0 strona.tls) >"$work/serve.out" 2>"$work/serve.err" &
serve=$!
url=""
for _ in $(seq 100); do
  url=$(sed -n 's/^Serwer: //p' "$work/serve.out")
  [ -n "$url" ] || ! kill -0 "$serve" 2>/dev/null && break
  sleep 0.1
done
page=""
[ -n "$url" ] && page=$(curl -s --max-time 10 "${url}index.html" || true)
kill -TERM "$serve" 2>/dev/null || true
for _ in $(seq 100); do kill -0 "$serve" 2>/dev/null || break; sleep 0.1; done
kill -KILL "$serve" 2>/dev/null || true
wait "$serve" 2>/dev/null || true
printf '%s' "$page" | grep -q 'EventSource' ||
  fail "the installed serve did not serve the example site: $(cat "$work/serve.err")"
# With a macro folder of its own that is empty, the hint names the installed
# macro file to copy there.
mkdir "$work/empty-etc"
out=$(run env KARTOWNIK_ETC="$work/empty-etc" kartownik-cli build --quiet --option NBSP strona.tls 2>&1) || true
printf '%s\n' "$out" | grep -q "cp '/usr/share/kartownik/default.makro' '$work/empty-etc/'" ||
  fail "the missing macro file's hint does not name the installed one: $out"
# An installed window starts (and runs until it is stopped) and writes no
# D-Bus service file of its own.
rc=0
run env QT_QPA_PLATFORM=offscreen timeout 5 kartownik >/dev/null 2>&1 || rc=$?
[ "$rc" = 124 ] || fail "the installed window ended by itself with status $rc"
[ -z "$(find "$home" -mindepth 1 ! -path "$home/.cache*" ! -path "$home/.config" ! -path "$home/.config/kartownik*")" ] ||
  fail "the installed programs wrote into the home folder: $(find "$home" -mindepth 1)"
echo "installed: $(dpkg-query -W -f='${Package} ${Version}' kartownik), example site built"

remove
while read -r path; do
  [ ! -e "$path" ] || fail "left after removal: $path"
done < "$work/expected"
for dir in /usr/share/kartownik /usr/share/doc/kartownik "/usr/$libdir/kartownik"; do
  [ ! -e "$dir" ] || fail "left after removal: $dir"
done
echo "removed: no file left"
