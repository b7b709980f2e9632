# Shared by the tests of the loops (watch, serve): test_lib.sh and
# waiting, bounded, for what a running program writes. Sets fail=1 on a
# failure; a waiting failure shows the file waited on.
. "$(dirname "${BASH_SOURCE[0]}")/test_lib.sh"
until_found() {  # until_found NAME FILE TEXT [N]: waits up to 30 s for N (1) lines with TEXT in FILE
  for _ in $(seq 300); do
    [ "$(grep -c -- "$3" "$2" 2>/dev/null)" -ge "${4:-1}" ] && return 0
    sleep 0.1
  done
  echo "FAIL $1: fewer than ${4:-1} lines [$3] in $2 after 30 s" >&2
  sed 's/^/  | /' "$2" >&2
  fail=1
  return 1
}
