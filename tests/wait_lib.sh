# Shared by the tests of the loops (watch, serve): test_lib.sh and
# waiting, bounded, for what a running program writes. Sets fail=1 on a
# failure; a waiting failure shows the file waited on.
. "$(dirname "${BASH_SOURCE[0]}")/test_lib.sh"
until_found() {  # until_found NAME FILE TEXT [N]: waits up to 30 s for N (1) lines with TEXT in FILE
  for _ in $(seq 300); do
    n=$(grep -c -- "$3" "$2" 2>/dev/null)
    [ "${n:-0}" -ge "${4:-1}" ] && return 0
    sleep 0.1
  done
  echo "FAIL $1: fewer than ${4:-1} lines [$3] in $2 after 30 s" >&2
  sed 's/^/  | /' "$2" >&2
  fail=1
  return 1
}
# editors_saves PREFIX SCRATCH: in the example site (the current folder) whose
# loop is running, saves a data file each way an editor saves, and waits for
# each page to follow; SCRATCH is a folder outside the site.
editors_saves() {
  # In place: the file is written and closed.
  sed 's/Witamy w Pracowni Lamp/ZAPISANY_NA_MIEJSCU/' index.tda >"$2/index.tda"
  cat "$2/index.tda" >index.tda
  until_found "${1}write in place" index.html "ZAPISANY_NA_MIEJSCU"
  # A temporary file renamed over the data file.
  sed 's/<<<1>>>/<<<1>>>Przemianowany /' o-nas.tda >.o-nas.tda.swp && mv .o-nas.tda.swp o-nas.tda
  until_found "${1}rename over" o-nas.html "Przemianowany"
  # Removed, then created again.
  cp kontakt.tda "$2/kontakt.tda"
  rm kontakt.tda
  sleep 0.05
  sed 's/<<<1>>>/<<<1>>>Od nowa /' "$2/kontakt.tda" >kontakt.tda
  until_found "${1}remove and create" kontakt.html "Od nowa"
}
