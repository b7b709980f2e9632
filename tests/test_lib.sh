# Sourced by the command-line test scripts: comparing values, and a copy of
# the example site. Sets fail=1 on a failure; the script ends with its status.
fail=0
check() {  # check NAME EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    echo "FAIL $1: expected [$2], got [$3]" >&2
    fail=1
  fi
}
# copy_example_site EXAMPLES DEST: the example site's own files into DEST,
# without the pages a build (the quick start's) may have written beside them.
copy_example_site() {
  cp -r "$1/site" "$2" && rm -f "$2"/*.html
}
