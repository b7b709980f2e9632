#!/usr/bin/env bash
# The manual pages render with groff -ww and man -l without a warning.
set -u
fail=0
for page in "$@"; do
  warnings=$(groff -k -ww -z -Tutf8 -man "$page" 2>&1)
  [ -z "$warnings" ] || { echo "FAIL groff $page: $warnings" >&2; fail=1; }
  if command -v man >/dev/null; then
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || { echo "FAIL man $page: $warnings" >&2; fail=1; }
  fi
done
exit $fail
