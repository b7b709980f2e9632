# Sourced by the benchmark scripts that build sites and time them against the
# floors: bench_programs sets cli, gen and floor to the programs of the build
# folder $build and ends the script when one of them, or GNU time, is missing.
bench_programs() {
  cli=$build/cli/kartownik-cli
  gen=$build/bench/kartownik-gen-corpus
  floor=$build/bench/kartownik-io-floor
  local p
  for p in "$cli" "$gen" "$floor"; do
    [ -x "$p" ] || { echo "missing $p: build the project first (cmake --build $build)" >&2; exit 1; }
  done
  [ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is missing: apt-get install time" >&2; exit 1; }
}
