#!/bin/bash
# make check-recipes: runs every sh block of the README's "Recipes" section
# in build/run-iso/, on the sample converted with --iso-8601, and again in
# build/run-mixed/ on a file whose times mix hh:mm:ss and hh:mm:ss.fff and
# whose days go past 12; fails when one fails or writes to standard error.
set -euo pipefail
cd "$(dirname "$0")/.."
# The system's Python, which has Debian's pandas, before any other on PATH;
# the built varnok before both, as the recipes call it.
export PATH=$PWD/build/release:/usr/bin:$PATH
recipes=$(mktemp -d)
trap 'rm -rf "$recipes"' EXIT
awk -v dir="$recipes" '
  /^## / { inside = ($0 == "## Recipes") }
  inside && /^```sh$/ { n++; file = sprintf("%s/%02d.sh", dir, n); next }
  inside && /^```$/ && file { close(file); file = ""; next }
  file { print > file }' README.md
count=$(find "$recipes" -name '*.sh' | wc -l)
[ "$count" -gt 0 ] || { echo "no recipes found in README.md"; exit 1; }

sample=build/run-iso
rm -rf "$sample" && mkdir -p "$sample"
cp samples/ZRK_010125_A-000.txt "$sample/"
(cd "$sample" && ../release/varnok --iso-8601 -f ZRK_010125_A-000.txt >/dev/null)

# The same names as the sample's, so that the recipes read them unchanged.
mixed=build/run-mixed
rm -rf "$mixed" && mkdir -p "$mixed"
for day in 02 13; do
  for second in 01 02 03 04; do
    for sensor in 1 2 3 4; do
      fraction=""
      [ $((10#$second % 2)) -eq 0 ] && fraction=".$sensor""25"
      echo "T${sensor}MBH 2$sensor.$second C OK $day.01.2025 00:00:$second$fraction"
    done
  done
done >"$mixed/ZRK_010125_A-000.txt"
(cd "$mixed" && ../release/varnok --iso-8601 -f ZRK_010125_A-000.txt >/dev/null)

status=0
for directory in "$sample" "$mixed"; do
  for recipe in "$recipes"/*.sh; do
    name="$(basename "$recipe" .sh) in $directory"
    if (cd "$directory" && bash -euo pipefail "$recipe" >"$recipe.out" 2>"$recipe.err") &&
      [ ! -s "$recipe.err" ]; then
      echo "recipe $name: works"
    else
      echo "recipe $name FAILED:"
      cat "$recipe" "$recipe.err"
      status=1
    fi
  done
done
[ ! -e "$sample/temperatures.png" ] || file "$sample/temperatures.png"
exit $status
