#!/usr/bin/env bash
# The Windows installer under Wine, in a scratch prefix of its own: a silent
# per-user install of an older version with the desktop shortcut and PATH,
# upgraded in place by this one; its files, shortcuts
# and registry entries; the installed kartownik-cli.exe building the example
# site with no c:\etc, byte for byte as kartownik-cli on Linux; an install
# over itself that keeps the choices; a silent uninstall that leaves no file,
# shortcut or key of the program, and the user's settings and site in place;
# then an install for all users (an elevated run, as every Wine run is) and
# its uninstall. The installed kartownik.exe, when the build has it, starts on
# an X server of its own and converts the example list. Prints the times of the silent install and uninstall.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
wine=${KARTOWNIK_WINE:-/usr/lib/wine/wine64}
wineserver=$(dirname "$wine")/wineserver
work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all DISPLAY=
# No Mono or Gecko installers; no Linux menu entries for the shortcuts.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export SOURCE_DATE_EPOCH=1015329600
unset KARTOWNIK_ETC
xvfb_pid=
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

setup=$("$top/tools/windows-package.sh" | tail -n 1)
stage=$(dirname "$setup")/Kartownik
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$top/build-win/CMakeCache.txt")
echo "installer: $(basename "$setup"), $(stat -c %s "$setup") bytes"
zip=${setup%-setup.exe}.zip
[ "$(cmake -E tar tf "$zip" | grep -v '/$' | LC_ALL=C sort)" = \
  "$(cd "$stage/.." && find Kartownik -type f | LC_ALL=C sort)" ] ||
  fail "the portable .zip does not hold the staged tree"

# A home of its own, so that the prefix's desktop is no folder of the user's.
export HOME=$work/home
mkdir "$HOME"
# A Polish locale of its own: Wine then gives the programs the ANSI code
# page 1250 of a Polish Windows.
export LOCPATH=$work/locale
LC_ALL=pl_PL.UTF-8 bash "$top/tests/windows/make_wine_prefix.sh" "$wine"
export LC_ALL=pl_PL.UTF-8
drive_c=$WINEPREFIX/drive_c
user=$(id -un)
home=$drive_c/users/$user
instdir=$home/AppData/Local/Programs/Kartownik
instdir_win="C:\\users\\$user\\AppData\\Local\\Programs\\Kartownik"
menu="$home/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Kartownik stron WWW.lnk"
desktop="$home/Desktop/Kartownik stron WWW.lnk"
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kartownik'
main_exe=kartownik-cli.exe
[ -e "$stage/kartownik.exe" ] && main_exe=kartownik.exe

seconds() { date +%s.%N; }
elapsed() { LC_ALL=C awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
# reg_query KEY: the key's values, one "NAME TYPE DATA" a line; fails when
# the key is missing. Wine's output goes to a file: a pipe would wait for
# the services that inherit it.
reg_query() {
  "$wine" reg query "$1" >"$work/reg.out" 2>&1 || return 1
  tr -d '\r' <"$work/reg.out" | sed -n 's/^    //p'
}
# reg_value KEY NAME: a value's data ("" when missing); NAME "" for the
# key's default value.
reg_value() {
  local args=(/v "$2")
  [ -z "$2" ] && args=(/ve)
  "$wine" reg query "$1" "${args[@]}" >"$work/reg.out" 2>&1 || return 0
  tr -d '\r' <"$work/reg.out" | awk -F '    ' 'NF >= 4 && $1 == "" { print $4; exit }'
}
# The installed tree (without the uninstaller) as the staged one.
tree() { (cd "$1" && find . -type f ! -name odinstaluj.exe | LC_ALL=C sort); }
# The target of a shortcut: its UTF-16 strings.
link_names() { strings -el "$1"; }

# A user PATH of their own, which the installer extends and the uninstaller
# gives back as it was.
"$wine" reg add 'HKCU\Environment' /v Path /t REG_EXPAND_SZ /d 'C:\narzedzia' /f >"$work/reg.out" 2>&1

# An older version, with a file the new one no longer has: the new one
# replaces it in place, and keeps its choices (the desktop shortcut, PATH).
old_stage=$work/old/Kartownik
mkdir -p "$work/old"
cp -r "$stage" "$old_stage"
echo stary >"$old_stage/stary.txt"
awk -v stage="$stage/" -v old="$old_stage/" '
  { gsub(stage, old) } { print }
  /SetOutPath "\$INSTDIR"$/ && !added { print "  File \"" old "stary.txt\""; added = 1 }
  /^!else$/ { print "  Delete \"$INSTDIR\\stary.txt\"" }' "$(dirname "$setup")/files.nsh" >"$work/old/files.nsh"
makensis -V2 -INPUTCHARSET UTF8 -DVERSION=1.0.0 -DVERSION_FOUR=1.0.0.0 "-DSTAGE=$old_stage" \
  "-DFILES=$work/old/files.nsh" "-DOUTFILE=$work/old/kartownik-1.0.0-win64-setup.exe" "$top/build-win/packaging/kartownik.nsi" >&2
start=$(seconds)
"$wine" "$work/old/kartownik-1.0.0-win64-setup.exe" /S /CURRENTUSER /DESKTOP /PATH || fail "the older version's install exited with $?"
install_time=$(elapsed "$start" "$(seconds)")
[ -f "$instdir/stary.txt" ] && [ "$(reg_value "$uninstall_key" DisplayVersion)" = 1.0.0 ] ||
  fail "the older version was not installed"

start=$(seconds)
"$wine" "$setup" /S /CURRENTUSER || fail "the upgrade exited with $?"
upgrade_time=$(elapsed "$start" "$(seconds)")
[ ! -e "$instdir/stary.txt" ] || fail "the upgrade left the older version's file"

[ "$(tree "$instdir")" = "$(tree "$stage")" ] || fail "the installed files differ from the staged tree"
[ -f "$instdir/odinstaluj.exe" ] || fail "no uninstaller"
cmp -s "$instdir/$main_exe" "$stage/$main_exe" || fail "$main_exe is not the one built"
for link in "$menu" "$desktop"; do
  [ -f "$link" ] || fail "no shortcut $link"
  link_names "$link" | grep -qF "$instdir_win\\$main_exe" || fail "$link does not start $main_exe"
  if [ "$main_exe" = kartownik-cli.exe ]; then
    link_names "$link" | grep -qxF -- --help || fail "$link does not show kartownik-cli's help"
  fi
done
[ "$(reg_value "$uninstall_key" DisplayVersion)" = "$version" ] || fail "uninstall entry: version"
[ "$(reg_value "$uninstall_key" DisplayName)" = "Kartownik stron WWW" ] || fail "uninstall entry: name"
[ -n "$(reg_value "$uninstall_key" Publisher)" ] || fail "uninstall entry: no publisher"
[ "$(reg_value "$uninstall_key" DisplayIcon)" = "$instdir_win\\$main_exe,0" ] || fail "uninstall entry: icon"
[ "$(reg_value "$uninstall_key" UninstallString)" = "\"$instdir_win\\odinstaluj.exe\"" ] ||
  fail "uninstall entry: uninstaller"
size=$(( $(reg_value "$uninstall_key" EstimatedSize) ))
[ "$size" -ge $(( $(du -sk "$stage" | cut -f1) / 2 )) ] || fail "uninstall entry: size $size KB"
path_after_install=$(reg_value 'HKCU\Environment' Path)
[ "$path_after_install" = "C:\\narzedzia;$instdir_win" ] || fail "PATH after install: $path_after_install"
clsid=$(sed -n 's/^#define KARTOWNIK_CLSID_TEXT "\(.*\)"$/\1/p' "$top/ui/win32/automation_ids.h" 2>/dev/null)
if [ "$main_exe" = kartownik.exe ]; then
  # The automation class's entries, as the program writes them.
  [ "$(reg_value 'HKCU\Software\Classes\Kartownik.Application\CLSID' "")" = "$clsid" ] ||
    fail "Kartownik.Application's CLSID entry"
  [ "$(reg_value "HKCU\\Software\\Classes\\CLSID\\$clsid\\ProgID" "")" = Kartownik.Application ] ||
    fail "the class's ProgID entry"
  [ "$(reg_value "HKCU\\Software\\Classes\\CLSID\\$clsid\\LocalServer32" "")" = \
    "\"$instdir_win\\kartownik.exe\" /Automation" ] || fail "the class's LocalServer32 entry"
  for type in .tls .twz; do
    class=$(reg_value "HKCU\\Software\\Classes\\$type" "")
    command=$(reg_value "HKCU\\Software\\Classes\\$class\\shell\\open\\command" "")
    [ "$command" = "\"$instdir_win\\kartownik.exe\" \"%1\"" ] || fail "$type opens with [$command]"
  done
fi

# The installed command line, with no c:\etc: the bundled macro file.
rm -rf "$drive_c/etc"
cp -r "$instdir/examples/site" "$drive_c/strona"
(cd "$drive_c/strona" && "$wine" "$instdir/kartownik-cli.exe" build --quiet wszystko.tls \
   >"$work/build.out" 2>&1) || fail "the installed kartownik-cli.exe: $(tr -d '\r' <"$work/build.out")"
(cd "$drive_c/strona" && "$wine" "$instdir/kartownik-cli.exe" settings >"$work/settings.out" 2>&1)
grep -qxF "# Plik makro: $instdir_win\\default.makro" <(tr -d '\r' <"$work/settings.out") ||
  fail "settings does not name the installed macro file: $(tr -d '\r' <"$work/settings.out")"
linux_cli=$top/build/cli/kartownik-cli
[ -x "$linux_cli" ] || cmake --build --preset default --target kartownik-cli >/dev/null
cp -r "$top/examples/site" "$work/strona-linux"
mkdir "$work/etc-linux"
cp "$stage/default.makro" "$work/etc-linux/"
(cd "$work/strona-linux" && KARTOWNIK_ETC=$work/etc-linux "$linux_cli" build --quiet wszystko.tls >/dev/null)
pages=$(cd "$work/strona-linux" && ls ./*.html | wc -l)
[ "$pages" -ge 4 ] || fail "the Linux build wrote $pages pages"
for page in "$work/strona-linux"/*.html; do
  cmp -s "$page" "$drive_c/strona/$(basename "$page")" || fail "$(basename "$page") differs from Linux's"
done

if [ "$main_exe" = kartownik.exe ]; then
  # The installed window starts, on an X server of its own, with the example
  # list (no c:\etc: the installed macro file) and converts it: the pages are
  # those of the installed kartownik-cli.exe.
  probe_exe=$top/build-win/tests/windows/window_probe.exe
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  if [ -s "$work/display" ]; then
    # The prefix's session was begun with no display: a new one with it.
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w
    export DISPLAY=:$(cat "$work/display")
    # Without a window manager Wine draws the frames itself.
    "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >"$work/reg.out" 2>&1
    cp -r "$instdir/examples/site" "$drive_c/okno"
    "$wine" "$instdir/kartownik.exe" 'C:\okno\strona.tls' \
      >"$work/window.out" 2>&1 &
    window_pid=$!
    "$wine" "$probe_exe" convert - 3 >"$work/probe.out" 2>&1 ||
      fail "the installed kartownik.exe: $(tr -d '\r' <"$work/probe.out")"
    wait "$window_pid" || fail "the installed kartownik.exe ended with $?"
    [ -z "$(tr -d '\r' <"$work/probe.out")" ] ||
      fail "the installed kartownik.exe showed: $(tr -d '\r' <"$work/probe.out")"
    for page in index o-nas kontakt; do
      cmp -s "$drive_c/okno/$page.html" "$drive_c/strona/$page.html" ||
        fail "the window's $page.html differs from kartownik-cli.exe's"
    done
    [ "$(reg_value "HKCU\\Software\\Classes\\CLSID\\$clsid\\LocalServer32" "")" = \
      "\"$instdir_win\\kartownik.exe\" /Automation" ] || fail "the automation class's server"
  else
    fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  fi
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -w
  export DISPLAY=
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=
fi

# Settings of the user's own, which the uninstaller leaves.
"$wine" "$instdir/kartownik-cli.exe" settings set LISTA=ZACHOWAJ >/dev/null 2>&1

# Over itself: the same files, one entry, the choices kept, PATH once.
touch -d @0 "$instdir/kartownik-cli.exe"
"$wine" "$setup" /S /CURRENTUSER || fail "the install over itself exited with $?"
[ "$(tree "$instdir")" = "$(tree "$stage")" ] || fail "after the install over itself: the files differ"
[ "$(stat -c %Y "$instdir/kartownik-cli.exe")" != 0 ] || fail "the install over itself kept the old program"
[ -f "$desktop" ] || fail "the install over itself dropped the desktop shortcut"
[ "$(reg_value 'HKCU\Environment' Path)" = "$path_after_install" ] || fail "PATH after the install over itself"
[ "$(reg_value "$uninstall_key" InstallLocation)" = "$instdir_win" ] || fail "the install over itself moved"

start=$(seconds)
"$wine" "$instdir/odinstaluj.exe" /S || fail "the silent uninstall exited with $?"
# The uninstaller goes on from a copy of itself in the temporary folder: its
# end is when the folder has gone (the wait for Wine's own services after
# it is not counted).
for _ in $(seq 300); do
  [ -e "$instdir" ] || break
  sleep 0.05
done
uninstall_time=$(elapsed "$start" "$(seconds)")
"$wineserver" -w
[ ! -e "$instdir" ] || fail "left after uninstall: $(cd "$instdir" && find . | tr '\n' ' ')"
[ ! -e "$menu" ] && [ ! -e "$desktop" ] || fail "a shortcut is left"
! reg_query "$uninstall_key" >/dev/null || fail "the uninstall entry is left"
for key in .tls .twz Kartownik.Lista Kartownik.Wzorzec Kartownik.Application "CLSID\\$clsid"; do
  ! reg_query "HKCU\\Software\\Classes\\$key" >/dev/null || fail "HKCU\\Software\\Classes\\$key is left"
done
[ "$(reg_value 'HKCU\Environment' Path)" = 'C:\narzedzia' ] || fail "PATH after uninstall: $(reg_value 'HKCU\Environment' Path)"
[ -f "$drive_c/etc/kartownik.conf" ] || fail "the uninstaller removed the user's settings"
[ -f "$drive_c/strona/index.html" ] || fail "the uninstaller removed the user's site"

# For all users: Program Files and HKLM; nothing left after the uninstall.
machine_dir="$drive_c/Program Files/Kartownik"
"$wine" "$setup" /S || fail "the install for all users exited with $?"
[ "$(tree "$machine_dir")" = "$(tree "$stage")" ] || fail "all users: the installed files differ"
[ -f "$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Kartownik stron WWW.lnk" ] ||
  fail "all users: no Start menu shortcut"
reg_query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kartownik' >/dev/null ||
  fail "all users: no uninstall entry in HKLM"
"$wine" "$machine_dir/odinstaluj.exe" /S || fail "all users: the uninstall exited with $?"
"$wineserver" -w
[ ! -e "$machine_dir" ] || fail "all users: files left"
[ ! -e "$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Kartownik stron WWW.lnk" ] ||
  fail "all users: the shortcut is left"
! reg_query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kartownik' >/dev/null ||
  fail "all users: the uninstall entry is left"

echo "silent install: $install_time s, upgrade: $upgrade_time s, silent uninstall: $uninstall_time s (Wine)"
[ "$failed" = 0 ] && echo "Windows installer under Wine: all checks passed"
exit $failed
