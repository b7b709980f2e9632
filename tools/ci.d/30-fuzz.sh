#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each for
# KARTOWNIK_FUZZ_SECONDS (60) from its seed corpus, with the formats'
# dictionary. Fails on any finding; the input that found it is left in
# build-fuzz/findings/ (add it to fuzz/corpus/<target>/ with the fix). Each
# run prints libFuzzer's random seed; KARTOWNIK_FUZZ_SEED=N gives every run
# that seed, to repeat a run's choices from the same corpus.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${KARTOWNIK_FUZZ_BUILD_DIR:-$top/build-fuzz}
seconds=${KARTOWNIK_FUZZ_SECONDS:-60}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKARTOWNIK_BUILD_FUZZ=ON -DKARTOWNIK_BUILD_GUI=OFF -DKARTOWNIK_BUILD_BENCH=OFF \
  -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target differential_fuzzer macro_fuzzer macro_program_fuzzer settings_fuzzer list_file_fuzzer run_fuzzer
mkdir -p "$build/findings"
export SOURCE_DATE_EPOCH=1015329600
# libFuzzer's "INFO: Seed: N" line.
seed_of() { grep -o 'INFO: Seed: [0-9]*' "$1" | head -n 1 | grep -o '[0-9]*$' || echo '?'; }
status=0
seed_flag=()
[ -n "${KARTOWNIK_FUZZ_SEED:-}" ] && seed_flag=(-seed="$KARTOWNIK_FUZZ_SEED")
for target in differential macro macro_program settings list_file run; do
  work="$build/corpus/$target"   # grows during the run; the seeds stay as they are
  mkdir -p "$work"
  log="$build/$target.log"
  if (cd "$build" && "./fuzz/${target}_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len=8192 -dict="$top/fuzz/kartownik.dict" -artifact_prefix="$build/findings/$target-" \
        -print_final_stats=1 "${seed_flag[@]}" "$work" "$top/fuzz/corpus/$target" >"$log" 2>&1); then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
    echo "$target: $runs executions in ${seconds}s, no finding (seed $(seed_of "$log"))"
  else
    echo "$target: FINDING with seed $(seed_of "$log") (see $log and $build/findings/)"
    tail -40 "$log"
    status=1
  fi
done
exit $status
