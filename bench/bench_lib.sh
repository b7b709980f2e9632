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

# The median of the numbers given.
bench_median_of() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Runs a command RUNS times after one run not counted and prints its median
# wall time, least and most; output thrown away, a failure ends the script.
# Usage: bench_median RUNS COMMAND [ARG ...]
bench_median() {
  local runs=$1 i t0 t1
  shift
  local -a ts=()
  for ((i = 0; i <= runs; i++)); do
    t0=$(date +%s%N)
    "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    t1=$(date +%s%N)
    [ "$i" -eq 0 ] || ts+=("$((t1 - t0))")
  done
  local sorted
  sorted=$(printf '%s\n' "${ts[@]}" | sort -g)
  awk -v m="$(bench_median_of "${ts[@]}")" -v least="$(head -n 1 <<<"$sorted")" -v most="$(tail -n 1 <<<"$sorted")" \
    -v n="$runs" 'BEGIN { printf "median %.4f s (least %.4f, most %.4f) over %d runs\n", m / 1e9, least / 1e9, most / 1e9, n }'
}

# Runs two commands in turn, A B A B ..., RUNS times each after one run of
# each not counted, and prints each one's median wall time and the median of
# the ratios A/B taken pair by pair (a ratio holds when the machine's speed
# drifts between pairs). Output of the commands is thrown away; a failure
# ends the script. Usage: bench_paired RUNS "COMMAND A" "COMMAND B" (each a
# string for sh -c).
bench_paired() {
  local runs=$1 a=$2 b=$3 i t0 t1 ta tb
  local -a as=() bs=() ratios=()
  for ((i = 0; i <= runs; i++)); do
    t0=$(date +%s%N)
    sh -c "$a" >/dev/null 2>&1 || { echo "failed: $a" >&2; exit 1; }
    t1=$(date +%s%N)
    ta=$((t1 - t0))
    t0=$(date +%s%N)
    sh -c "$b" >/dev/null 2>&1 || { echo "failed: $b" >&2; exit 1; }
    t1=$(date +%s%N)
    tb=$((t1 - t0))
    [ "$i" -eq 0 ] && continue
    as+=("$ta") bs+=("$tb")
    ratios+=("$(awk -v a="$ta" -v b="$tb" 'BEGIN { printf "%.4f", a / b }')")
  done
  echo "A: $a"
  echo "B: $b"
  echo "A median $(awk -v t="$(bench_median_of "${as[@]}")" 'BEGIN { printf "%.4f", t / 1e9 }') s, B median $(awk -v t="$(bench_median_of "${bs[@]}")" 'BEGIN { printf "%.4f", t / 1e9 }') s, A/B median $(bench_median_of "${ratios[@]}") over $runs pairs (min $(printf '%s\n' "${ratios[@]}" | sort -g | head -n 1), max $(printf '%s\n' "${ratios[@]}" | sort -g | tail -n 1))"
}
