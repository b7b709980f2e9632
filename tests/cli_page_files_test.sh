#!/usr/bin/env bash
# A rebuilt page keeps what is its own and takes nothing of another page's:
# extended attributes, ACL, owner, group and mode (set-user-ID and
# set-group-ID only with the owner and group kept); a symbolic link in a
# page's place is replaced, never written through; a page with another hard
# link leaves that name's content alone.
#
# Run on a memory file system, on the scratch folder's file system and, as
# root with loop devices, on ext4 and XFS images; each with one job and
# several, durable and --no-sync. A place that is missing is reported and
# passed over; with CI set, a missing tool or memory file system fails, while
# the images and the other owner's page need root and loop devices.
set -u
cli=$(realpath "$1")
[ -x "$cli" ] || { echo "no program: $1" >&2; exit 1; }
work=$(mktemp -d) || { echo "cannot make a scratch folder (TMPDIR=${TMPDIR:-})" >&2; exit 1; }
mounts=()
cleanup() {
  local i
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}"; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP PIPE
fail=0
bad() { echo "FAIL $*" >&2; fail=1; }
missing() {
  if [ -n "${CI:-}" ]; then bad "$*"; else echo "SKIP: $*"; fi
}
for tool in setfattr getfattr setfacl getfacl; do
  command -v "$tool" >/dev/null || { missing "$tool is missing (Debian packages attr, acl)"; exit $fail; }
done
export KARTOWNIK_ETC="$work/etc"
mkdir "$work/etc"

places=()
if [ "$(id -u)" = 0 ] && mkdir "$work/mem" && mount -t tmpfs -o size=64m tmpfs "$work/mem" 2>/dev/null; then
  mounts+=("$work/mem")
  places+=("$work/mem")
elif [ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ]; then
  mem=$(mktemp -d /dev/shm/kartownik-pages.XXXXXX) && places+=("$mem")
  trap 'cleanup; rm -rf "${mem:-}"' EXIT
else
  missing "no memory file system"
fi
mkdir "$work/disk" && places+=("$work/disk")
if [ "$(id -u)" != 0 ] || [ ! -e /dev/loop-control ]; then
  echo "SKIP: not root or no loop devices: ext4 and XFS images not tried"
else
  for fs in ext4 xfs; do
    command -v "mkfs.$fs" >/dev/null || { missing "mkfs.$fs is missing"; continue; }
    truncate -s 320M "$work/$fs.img"
    case $fs in
      ext4) mkfs.ext4 -q -F "$work/$fs.img" ;;
      xfs) mkfs.xfs -q "$work/$fs.img" ;;
    esac
    mkdir "$work/$fs"
    if mount -o loop "$work/$fs.img" "$work/$fs" 2>/dev/null; then
      mounts+=("$work/$fs")
      places+=("$work/$fs")
    else
      echo "SKIP: a loop device cannot be mounted here ($fs)"
    fi
  done
fi

pages=60
for place in "${places[@]}"; do
  for mode in "--jobs 1" "--jobs 4" "--jobs 4 --no-sync"; do
    name="$(stat -f -c %T "$place") $mode"
    site=$place/site
    rm -rf "$site" "$place/out"
    mkdir "$site" "$place/out"
    printf 'opis\r\n<<<1>>>\r\n' >"$site/t.twz"
    files=()
    for i in $(seq 1 $pages); do
      printf '<<<1>>>page%d\r\n' "$i" >"$site/p$i.tda"
      files+=("$site/p$i.tda")
    done
    # shellcheck disable=SC2086
    "$cli" build --quiet $mode --template "$site/t.twz" "${files[@]}" || bad "$name: first build"
    setfattr -n user.mark -v five "$site/p5.html" 2>/dev/null || { missing "$name: no user attributes"; continue; }
    setfacl -m u:nobody:--- "$site/p7.html"
    echo outside >"$place/out/target"
    ln -sf ../out/target "$site/p9.html"
    ln -sf ../out/dangling "$site/p10.html"
    rm "$site/p11.html"
    echo other >"$site/p11.html"
    ln "$site/p11.html" "$site/p11-link"
    chown nobody "$site/p13.html" && chmod 6755 "$site/p13.html"
    chmod 640 "$site/p15.html"
    for round in 1 2; do
      # shellcheck disable=SC2086
      "$cli" build --quiet $mode --template "$site/t.twz" "${files[@]}" || bad "$name: rebuild $round"
    done
    marked=$(cd "$site" && getfattr -d -m user. --absolute-names -- *.html 2>/dev/null | sed -n 's/^# file: //p' | tr '\n' ' ')
    [ "$marked" = "p5.html " ] || bad "$name: pages with the attribute: [$marked]"
    with_acl=$(cd "$site" && getfacl -s -- *.html 2>/dev/null | sed -n 's/^# file: //p' | tr '\n' ' ')
    [ "$with_acl" = "p7.html " ] || bad "$name: pages with an ACL: [$with_acl]"
    getfacl -c "$site/p7.html" 2>/dev/null | grep -qx 'user:nobody:---' || bad "$name: p7 lost its ACL entry"
    [ "$(cat "$place/out/target")" = outside ] || bad "$name: a link's target was written"
    [ ! -e "$place/out/dangling" ] || bad "$name: a dangling link's target was created"
    for i in 9 10; do
      [ -f "$site/p$i.html" ] && [ ! -L "$site/p$i.html" ] || bad "$name: p$i.html is still a link"
      [ "$(tr -d '\r' <"$site/p$i.html")" = "page$i" ] || bad "$name: p$i.html is not the page"
    done
    [ "$(cat "$site/p11-link")" = other ] || bad "$name: the other name of a page changed"
    [ "$(tr -d '\r' <"$site/p11.html")" = page11 ] || bad "$name: the hard-linked page is not the page"
    [ "$(stat -c '%U %a' "$site/p13.html")" = "nobody 6755" ] || bad "$name: p13: $(stat -c '%U %a' "$site/p13.html")"
    [ "$(stat -c '%a' "$site/p15.html")" = 640 ] || bad "$name: p15 mode $(stat -c '%a' "$site/p15.html")"
    others=$(cd "$site" && stat -c '%U %a %n' p*.html | awk '$3 != "p13.html" && $3 != "p15.html" && ($1 != "root" || $2 != "644")' | head -3)
    [ -z "$others" ] || bad "$name: pages with another's owner or mode: $others"
    leftovers=$(find "$site" -name '.*' | head -3)
    [ -z "$leftovers" ] || bad "$name: left in the folder: $leftovers"
  done
done

# A page the builder may not give to its owner: a page of root, mode 6777,
# rebuilt by nobody. The set-user-ID and set-group-ID bits go with the owner,
# and the run says so once, naming the page.
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
  site=$work/disk/foreign
  mkdir -p "$site" && chown nobody "$site"
  printf 'opis\r\n<<<1>>>\r\n' >"$site/t.twz"
  for i in 1 2 3; do
    printf '<<<1>>>page%d\r\n' "$i" >"$site/p$i.tda"
    echo old >"$site/p$i.html"
    chmod 6777 "$site/p$i.html"
  done
  chmod 755 "$work" "$work/disk"
  err=$(HOME=$work setpriv --reuid=nobody --regid=nogroup --clear-groups \
        "$cli" build --quiet --template "$site/t.twz" "$site"/p*.tda 2>&1)
  rc=$?
  [ "$rc" = 1 ] || bad "foreign pages: exit $rc"
  [ "$(printf '%s\n' "$err" | grep -c '^Uwaga!: Nie mogę zachować')" = 1 ] || bad "foreign pages: message [$err]"
  for i in 1 2 3; do
    got=$(stat -c '%U %a' "$site/p$i.html")
    [ "$got" = "nobody 777" ] || bad "foreign page p$i: $got"
    [ "$(tr -d '\r' <"$site/p$i.html")" = "page$i" ] || bad "foreign page p$i not rebuilt"
  done
else
  echo "SKIP: not root or no setpriv: a page of another owner not tried"
fi
exit $fail
