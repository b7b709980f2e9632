#!/usr/bin/env bash
# The bash completion of kartownik-cli, run through bash-completion's own
# framework against the built program, and the manual page: every option the
# program's help names is completed and documented; --option and settings
# set complete their words, --section the macro file's own sections.
set -u
cli=$1 completion=$2 manual=$3
framework=/usr/share/bash-completion/bash_completion
if [ ! -r "$framework" ]; then
  echo "SKIP: bash-completion is not installed ($framework): the completion is not tried"
  exit 77
fi
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
fail=0
mkdir -p "$work/bin" "$work/etc"
ln -s "$cli" "$work/bin/kartownik-cli"
# A Windows-1250 macro file with two sections of the user's own, one named
# in Polish letters with a space, besides option sections and a remark.
printf 'Uwagi do pliku\r\n\r\nISO2\r\n"\xb9" "&#261;"\r\n""\r\nKRESKI\r\n" -- " " &ndash; "\r\n""\r\nZAMIANA \xa3\xd3\xa5\r\n"a" "b"\r\n""\r\n' \
  > "$work/etc/default.makro"
export KARTOWNIK_ETC=$work/etc PATH="$work/bin:$PATH"

# complete LINE: the words offered for the last word of LINE, one a line.
complete_line() {
  bash --norc --noprofile -c '
    source "$1"; source "$2"
    read -ra COMP_WORDS <<<"$3"
    [[ $3 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))
    COMP_LINE=$3 COMP_POINT=${#3}
    _kartownik_cli
    printf "%s\n" "${COMPREPLY[@]}"' _ "$framework" "$completion" "$1" | LC_ALL=C sort
}
expect() {  # expect LINE WORD... : each WORD is offered
  local line=$1 got
  shift
  got=$(complete_line "$line")
  for word in "$@"; do
    grep -qxF -- "$word" <<<"$got" || { echo "FAIL [$line]: no [$word] in [$(tr '\n' ' ' <<<"$got")]" >&2; fail=1; }
  done
}
expect "kartownik-cli " build merge settings --help --version
expect "kartownik-cli build --option " EMAIL ISO1 ISO2 NBSP UTF8
expect "kartownik-cli build --section " 'KRESKI' 'ZAMIANA\ ŁÓĄ'
expect "kartownik-cli build --section K" 'KRESKI'
expect "kartownik-cli merge --" --option --section --help
expect "kartownik-cli settings " set
expect "kartownik-cli settings set LI" LISTA=CZYSC LISTA=ZACHOWAJ
expect "kartownik-cli settings set DATA=" DATA=KAZDA DATA=ROZNA DATA=NOWSZA
[ "$(complete_line "kartownik-cli build --section " | grep -c -e ISO2 -e Uwagi)" = 0 ] ||
  { echo "FAIL: --section offers an option section or a remark" >&2; fail=1; }

# Every option of every command's help: completed, and in the manual page.
commands=$("$cli" --help | sed -n '/^Polecenia:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p')
for command in $commands; do
  options=$("$cli" $command --help | sed -n '/^Opcje:/,/^$/s/^  \(-[^ ]*\).*/\1/p' | tr ',' '\n' | grep '^--')
  expect "kartownik-cli $command --" $options
  for option in $options; do
    grep -qF -- "${option//-/\\-}" "$manual" ||
      { echo "FAIL: $command $option is not in the manual page" >&2; fail=1; }
  done
done
exit $fail
