#!/bin/bash
# The typical road under valgrind: no invalid accesses, no leaks.
# valgrind_test.sh VARNOK SAMPLE; exits 77 (skipped) when valgrind is missing.
set -euo pipefail
varnok=$1 sample=$2
suppressions=$(cd "$(dirname "$0")" && pwd)/valgrind.supp
command -v valgrind >/dev/null || { echo "SKIPPED: valgrind is not installed"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/tree"
cp "$sample" "$scratch/tree/"
cd "$scratch"
for args in "-f $sample -s" "-d tree -s" "-f missing.txt" "--bogus"; do
  # shellcheck disable=SC2086
  valgrind -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=all \
      --suppressions="$suppressions" \
      "$varnok" $args >/dev/null 2>"$scratch/valgrind.log" || true
  if grep -q '==[0-9]*==' "$scratch/valgrind.log"; then
    echo "FAILED: valgrind reports for varnok $args:"; cat "$scratch/valgrind.log"; exit 1
  fi
  echo "valgrind clean: varnok $args"
done
