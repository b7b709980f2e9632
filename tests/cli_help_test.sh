#!/usr/bin/env bash
# kartownik-cli's help screens and usage errors are wholly Polish, keep their
# exit statuses, and --version gives the build's version.
set -u
cli=$1
version=$2
fail=0
# English texts of CLI11 that must not reach the user.
english='Usage|Print this|OPTIONS|SUBCOMMAND|Options:|Positionals|Subcommands|REQUIRED|TEXT|is required|not expected|not in|Value |Could not|At least|At Most|missing|POSITIVE|Expected'
run() {  # run STATUS EXPECTED-STDERR-OR-EMPTY ARGS...
  local want=$1 msg=$2
  shift 2
  local out rc
  out=$("$cli" "$@" 2>&1); rc=$?
  if [ "$rc" != "$want" ]; then
    echo "FAIL [$*]: exit $rc, expected $want" >&2; fail=1
  fi
  if printf '%s' "$out" | grep -Eq "$english"; then
    echo "FAIL [$*]: English text: $out" >&2; fail=1
  fi
  if [ -n "$msg" ] && [ "$(printf '%s' "$out" | head -n 1)" != "kartownik-cli: $msg" ]; then
    echo "FAIL [$*]: expected [kartownik-cli: $msg], got [$out]" >&2; fail=1
  fi
}
run 0 "" --help
run 0 "" build --help
run 0 "" merge --help
run 0 "" settings --help
run 0 "" settings set --help
run 0 "" check --help
run 0 "" watch --help
run 0 "" serve --help
# publish is built where libcurl's headers are.
if "$cli" --help | grep -q '^  publish '; then
  run 0 "" publish --help
  run 64 "podaj polecenie: merge, build, settings, check, watch, serve albo publish"
else
  run 64 "podaj polecenie: merge, build, settings, check, watch albo serve"
fi
run 64 "nieznane polecenie: frobnicate" frobnicate
run 64 "nieznana opcja: --frobnicate" --frobnicate
run 64 "nieznana opcja: --frobnicate" build --frobnicate x.tda
run 64 "brak argumentu PLIK" build
run 64 "brak argumentu DANE" merge a.twz
run 64 "nadmiarowe argumenty: c d" merge a b c d
run 64 "--template: brak wartości" build --template
run 64 "--jobs: oczekiwano liczby całkowitej większej od zera, podano: 0" build --jobs 0 x.tda
run 64 "--jobs: oczekiwano liczby całkowitej większej od zera, podano: 9999999999" build -j 9999999999 x.tda
run 64 "--option: wartość iso2 nie należy do {EMAIL,ISO2,ISO1,NBSP,UTF8}" merge --option iso2 a b
run 64 "--section: za dużo wartości" build --section A --section B x.tda
run 64 "brak argumentu KLUCZ=WARTOŚĆ" settings set

# A usage error points at the help of the command it was made in.
while IFS='|' read -r args help; do
  read -ra words <<<"$args"
  got=$("$cli" "${words[@]}" 2>&1 | sed -n 2p)
  [ "$got" = "Spróbuj: kartownik-cli $help" ] ||
    { echo "FAIL [$args]: expected [Spróbuj: kartownik-cli $help], got [$got]" >&2; fail=1; }
done <<'EOF'
--frobnicate|--help
frobnicate|--help
build --frobnicate x.tda|build --help
build|build --help
merge a.twz|merge --help
settings --frobnicate|settings --help
settings set|settings set --help
settings set NIEZNANY=1|settings set --help
EOF

out=$("$cli" --version); rc=$?
[ "$rc" = 0 ] || { echo "FAIL --version: exit $rc" >&2; fail=1; }
[ "$out" = "kartownik-cli (Kartownik stron WWW) $version" ] ||
  { echo "FAIL --version: [$out]" >&2; fail=1; }
usage=$("$cli" build --help | sed -n 2p)
[ "$usage" = "Użycie: kartownik-cli build [OPCJE] PLIK..." ] ||
  { echo "FAIL usage line: [$usage]" >&2; fail=1; }
exit $fail
