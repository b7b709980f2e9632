#!/usr/bin/env bash
# Unpacks the source of a Debian package, with Debian's patches applied, into
# OUT/PACKAGE (left as it is when it is there already). For libraries that
# Debian packages for Linux only, built with the cross compiler from the very
# source Debian ships (and patches for security): cpp-httplib, whose Debian
# header keeps the implementation in a Linux shared library.
#
# The package lists of the release's sources are fetched through apt into
# OUT/.apt, with a sources list of their own: the system's apt configuration
# is neither needed nor changed. Needs apt and dpkg-source (dpkg-dev).
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 PACKAGE OUT" >&2
  exit 64
fi
package=$1
mkdir -p "$2"
out=$(cd "$2" && pwd)
[ -d "$out/$package" ] && exit 0
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
apt_dir=$out/.apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/download"
cat >"$apt_dir/sources.list" <<EOF
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $codename main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $codename-updates main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian-security $codename-security main
EOF
apt=(apt-get -q -o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=/nonexistent
     -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o APT::Sandbox::User=root)
"${apt[@]}" update >/dev/null
(cd "$apt_dir/download" && "${apt[@]}" source --download-only "$package" >/dev/null)
dsc=$(ls "$apt_dir/download"/*.dsc)
rm -rf "$out/$package.new"
dpkg-source --no-check -x "$dsc" "$out/$package.new" >/dev/null
mv "$out/$package.new" "$out/$package"
rm -rf "$apt_dir/download"
echo "$out/$package"
