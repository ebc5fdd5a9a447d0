#!/bin/bash
# make check-recipes: runs every sh block of the README's "Recipes" section
# in build/run/, where make run leaves the converted sample, and fails when
# one fails or writes to standard error.
set -euo pipefail
cd "$(dirname "$0")/.."
# The system's Python, which has Debian's pandas, before any other on PATH.
export PATH=/usr/bin:$PATH
recipes=$(mktemp -d)
trap 'rm -rf "$recipes"' EXIT
awk -v dir="$recipes" '
  /^## / { inside = ($0 == "## Recipes") }
  inside && /^```sh$/ { n++; file = sprintf("%s/%02d.sh", dir, n); next }
  inside && /^```$/ && file { close(file); file = ""; next }
  file { print > file }' README.md
count=$(find "$recipes" -name '*.sh' | wc -l)
[ "$count" -gt 0 ] || { echo "no recipes found in README.md"; exit 1; }
status=0
for recipe in "$recipes"/*.sh; do
  if (cd build/run && bash -euo pipefail "$recipe" >"$recipe.out" 2>"$recipe.err") &&
    [ ! -s "$recipe.err" ]; then
    echo "recipe $(basename "$recipe" .sh): works"
  else
    echo "recipe $(basename "$recipe" .sh) FAILED:"
    cat "$recipe" "$recipe.err"
    status=1
  fi
done
[ ! -e build/run/temperatures.png ] || file build/run/temperatures.png
exit $status
