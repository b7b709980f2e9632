#!/usr/bin/env bash
# Takes the screenshots as the README's are made, into a scratch folder, so
# that the script and the test host keep working.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$top/tools/screenshots.sh" "$out"
