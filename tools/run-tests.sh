#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite: ctest, then every step in
# tools/ci.d/ in order (sanitizer build, fuzzing runs, ...). Reports the tests
# as ctest counted them: passed, skipped (each with the reason it printed)
# and failed. With CI=true a skipped test fails the run, and the project's
# own code is built with warnings as errors.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
if [ "${CI:-}" = true ]; then
  export KARTOWNIK_WERROR=${KARTOWNIK_WERROR:-ON}
fi
"$top/tools/setup.sh"
# Everything setup.sh installed is required: a build that lost a part (a
# library that went missing, say) fails here instead of testing less.
"$top/tools/build.sh" -DBUILD_TESTING=ON -DKARTOWNIK_BUILD_BENCH=AUTO \
  -DKARTOWNIK_WERROR="${KARTOWNIK_WERROR:-OFF}" \
  "-DKARTOWNIK_REQUIRE_PARTS=vector-loops;window;window-tests;benchmarks;publish;publish-secret-service"
jobs=$(nproc 2>/dev/null || echo 2)
build=${KARTOWNIK_BUILD_DIR:-$top/build}
out=$build/ctest-output.txt
status=0
(cd "$build" && ctest --output-on-failure -j "$jobs") 2>&1 | tee "$out" || status=$?

# ctest's own counts: "N tests failed out of T", and the tests it lists as
# not run (skipped by the test itself, or not run at all).
total=$(sed -n 's/.* tests failed out of \([0-9]*\)$/\1/p' "$out" | tail -n 1)
failed=$(sed -n 's/.* \([0-9]*\) tests failed out of [0-9]*$/\1/p' "$out" | tail -n 1)
mapfile -t skipped < <(sed -n '/^The following tests did not run:/,/^$/s/^[[:space:]]*[0-9]* - \(.*\) (\(Skipped\|Not Run\|Disabled\))$/\1/p' "$out")
# The reason a skipped test printed: GoogleTest's "file:line: Skipped" line is
# followed by it, QtTest prints "SKIP   : ...", the scripts "SKIP: ...".
reason() {
  awk -v name="$1" '
    /^[0-9]+\/[0-9]+ Test: / { mine = (substr($0, index($0, "Test: ") + 6) == name); next }
    !mine { next }
    after { print; exit }
    /: Skipped$/ { after = 1; next }
    /^SKIP/ { print; exit }
  ' "$build/Testing/Temporary/LastTest.log"
}
echo
for name in "${skipped[@]}"; do
  why=$(reason "$name")
  echo "skipped: $name: ${why:-(no reason printed)}"
done
# Tests that passed but left a part out say so with a "SKIP: why" line.
awk '
  /^[0-9]+\/[0-9]+ Test: / { name = substr($0, index($0, "Test: ") + 6); next }
  /^SKIP: / && name != "" { print "partly skipped: " name ": " substr($0, 7) }
' "$build/Testing/Temporary/LastTest.log" | while IFS= read -r line; do
  for name in "${skipped[@]}"; do
    [[ $line == "partly skipped: $name: "* ]] && continue 2
  done
  printf '%s\n' "$line"
done
echo "ctest: $(( ${total:-0} - ${failed:-0} - ${#skipped[@]} )) passed, ${#skipped[@]} skipped, ${failed:-0} failed, of ${total:-0}"
[ "$status" = 0 ] || exit "$status"
if [ "${CI:-}" = true ] && [ ${#skipped[@]} -gt 0 ]; then
  echo "CI runs every test: the skipped tests above need what they name" >&2
  exit 1
fi

steps=0
for step in "$top"/tools/ci.d/*.sh; do
  [ -e "$step" ] || continue
  echo "== $(basename "$step")"
  bash "$step"
  steps=$((steps + 1))
done
# Reached only when everything passed (the script stops at the first failure).
echo "steps: $steps passed, 0 failed"
echo "ctest: $(( ${total:-0} - ${failed:-0} - ${#skipped[@]} )) passed, ${#skipped[@]} skipped, ${failed:-0} failed, of ${total:-0}"
