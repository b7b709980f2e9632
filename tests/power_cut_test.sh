#!/usr/bin/env bash
# A power cut during or right after a kartownik-cli build leaves every page
# old or new, whole; after a build that reported success, new.
#
# The site lives on an ext4 image, loop-mounted (with the default options and
# with noauto_da_alloc, commit=1 so that metadata reaches the device within a
# second). The image file itself lives on an XFS scratch file system, so that
# a reflink copy of it (cp --reflink) is the image as the device held it at
# one moment, as after a power cut: what the kernel had not yet written is
# missing. Copies are taken at random moments during the build, right after
# it and two seconds later; each is checked (e2fsck), mounted read-only and
# its pages compared.
#
# Needs root, loop devices, mkfs.xfs, mkfs.ext4 and e2fsck; skipped (exit 77)
# where one of them is missing.
set -u
cli=$(realpath "$1")
[ -x "$cli" ] || { echo "no program: $1" >&2; exit 1; }
skip() { echo "SKIP: $*: the power-cut test is not run"; exit 77; }
[ "$(id -u)" = 0 ] || skip "not root"
[ -e /dev/loop-control ] || skip "no loop devices (/dev/loop-control)"
for tool in mkfs.xfs mkfs.ext4 e2fsck losetup; do
  command -v "$tool" >/dev/null || skip "$tool is missing"
done

work=$(mktemp -d) || { echo "cannot make a scratch folder (TMPDIR=${TMPDIR:-})" >&2; exit 1; }
# The scratch image on a memory file system where there is one: the device
# flushes the build asks for then cost nothing below it.
if [ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ]; then
  images=$(mktemp -d /dev/shm/kartownik-power.XXXXXX) || exit 1
else
  images=$work
fi
mounts=()
# A loop device is let go a moment after its file system is unmounted, so
# the file system its image lives on may be busy for that moment.
unmount() {
  local attempt
  for attempt in $(seq 1 50); do
    umount "$1" 2>/dev/null && return 0
    mountpoint -q "$1" || return 0
    sleep 0.1
  done
  umount -l "$1"
}
cleanup() {
  local i
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do unmount "${mounts[i]}"; done
  rm -rf "$work" "$images"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP PIPE
mnt() {  # mnt OPTIONS IMAGE DIR: mounts and remembers for the cleanup
  mkdir -p "$3"
  mount -o "loop,$1" "$2" "$3" || return 1
  mounts+=("$3")
}
umnt() {  # unmounts the last mounted
  unmount "${mounts[-1]}"
  mounts=("${mounts[@]:0:${#mounts[@]}-1}")
}

truncate -s 512M "$images/scratch.img"
mkfs.xfs -q -m reflink=1 "$images/scratch.img" 2>/dev/null || skip "mkfs.xfs failed"
mnt rw "$images/scratch.img" "$work/x" 2>/dev/null || skip "a loop device cannot be mounted here"
x=$work/x

pages=300
fail=0
round=0
for options in "commit=1" "commit=1,noauto_da_alloc"; do
 # One job syncs each page by itself; several, pages closed meanwhile at once.
 for jobs in 1 4; do
  round=$((round + 1))
  truncate -s 32M "$x/ext4.img"
  mkfs.ext4 -q -F "$x/ext4.img"
  mnt "$options" "$x/ext4.img" "$work/site" || { echo "FAIL: cannot mount ext4 with $options" >&2; exit 1; }
  site=$work/site
  mkdir "$site/etc"
  # Page i: its own number on every line, so that a page mixed from two
  # versions or with a zeroed block shows. Odd pages exist beforehand (a
  # replaced page), even ones are new.
  printf 'opis\r\n<<<1>>>\r\n' >"$site/t.twz"
  awk -v n=$pages -v dir="$site" -v keep="$work" 'BEGIN {
    for (i = 1; i <= n; i++) {
      f = dir "/p" i ".tda"
      printf "<<<1>>>" >f
      for (l = 0; l < 200; l++) printf "strona %d nowa, linia o stałej długości......\r\n", i >f
      close(f)
      if (i % 2 == 0) continue
      f = dir "/p" i ".html"
      for (l = 0; l < 300; l++) printf "strona %d stara\r\n", i >f
      close(f)
    }
  }'
  (cd "$site" && md5sum p*.html) >"$work/old.md5"
  sync

  (cd "$site" && KARTOWNIK_ETC="$site/etc" exec "$cli" build --quiet --jobs "$jobs" --template t.twz p*.tda) &
  pid=$!
  snaps=0
  while kill -0 "$pid" 2>/dev/null && [ "$snaps" -lt 8 ]; do
    sleep "0.0$((RANDOM % 10))"
    snaps=$((snaps + 1))
    cp --reflink=always "$x/ext4.img" "$x/during$snaps.img"
  done
  wait "$pid"
  rc=$?
  cp --reflink=always "$x/ext4.img" "$x/after0.img"
  sleep 2
  cp --reflink=always "$x/ext4.img" "$x/after2.img"
  if [ "$rc" != 0 ]; then echo "FAIL ($options, --jobs $jobs): the build ended with $rc" >&2; fail=1; fi

  # The new pages as the build wrote them, from the live file system.
  (cd "$site" && md5sum p*.html) >"$work/new.md5"
  umnt

  for snap in "$x"/during*.img "$x/after0.img" "$x/after2.img"; do
    [ -e "$snap" ] || continue
    name=$(basename "$snap" .img)
    e2fsck -fy "$snap" >"$work/fsck.log" 2>&1
    frc=$?
    if [ "$frc" -gt 1 ]; then
      echo "FAIL ($options, --jobs $jobs, $name): e2fsck exit $frc" >&2
      tail -5 "$work/fsck.log" >&2
      fail=1
      continue
    fi
    mnt ro "$snap" "$work/copy" || { echo "FAIL ($options, --jobs $jobs, $name): cannot mount" >&2; fail=1; continue; }
    # Each page of the copy: its checksum is the new page's, the old page's,
    # or (a page that did not exist) it is not there.
    (cd "$work/copy" && md5sum p*.html 2>/dev/null) >"$work/copy.md5"
    read -r new old missing bad < <(awk -v n=$pages '
      FILENAME ~ /new.md5$/ { want_new[$2] = $1; next }
      FILENAME ~ /old.md5$/ { want_old[$2] = $1; next }
      { got[$2] = $1 }
      END {
        for (i = 1; i <= n; i++) {
          p = "p" i ".html"
          if (p in got && got[p] == want_new[p]) new++
          else if (p in got && p in want_old && got[p] == want_old[p]) old++
          else if (!(p in got) && !(p in want_old)) missing++
          else bad = bad "," p
        }
        print new + 0, old + 0, missing + 0, (bad == "" ? "-" : substr(bad, 2))
      }' "$work/new.md5" "$work/old.md5" "$work/copy.md5")
    umnt
    echo "$options, --jobs $jobs, $name: $new new, $old old, $missing not yet written"
    if [ "$bad" != - ]; then
      echo "FAIL ($options, --jobs $jobs, $name): neither old nor new, whole: $(echo "$bad" | cut -c1-300)" >&2
      fail=1
    fi
    case "$name" in
      after*) if [ "$new" != "$pages" ]; then
                echo "FAIL ($options, --jobs $jobs, $name): only $new of $pages pages new after the build" >&2
                fail=1
              fi ;;
    esac
    rm -f "$snap"
  done
  rm -f "$x/ext4.img"
 done
done
exit $fail
