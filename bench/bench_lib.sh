# Sourced by the benchmark scripts that build sites and time them against the
# floors: bench_programs sets cli, gen and floor to the programs of the build
# folder $build and ends the script when one of them, or GNU time, is missing;
# bench_timed runs a command in a site and prints its time and peak memory.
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

# Runs a command in the site folder $1 and prints "MICROSECONDS PEAK_KIB";
# its output goes to $work/out, and a failure ends the script with it.
bench_timed() {
  local dir=$1 t0 t1
  shift
  t0=$(date +%s%N)
  if ! (cd "$dir" && KARTOWNIK_ETC="$dir/etc" /usr/bin/time -f %M -o "$work/rss" "$@" >"$work/out" 2>&1); then
    echo "failed in $dir: $*" >&2
    cat "$work/out" >&2
    exit 1
  fi
  t1=$(date +%s%N)
  echo "$(( (t1 - t0) / 1000 )) $(tail -n 1 "$work/rss")"
}
