#!/bin/bash
# The benchmark table: the converter against `wc -l` and `cat` on the same
# input, alternated run by run so that a noisy machine shifts all of them
# alike, plus an awk + sort pipeline doing the same job.
#
#   bench/run.sh [SIZE]      SIZE of the large workload, default 1G (e.g. 100M)
# Environment: RUNS (default 5), BENCH_CACHE (default .cache/bench),
#              AWK_RUNS (default 1; the pipeline runs on the 100M input only).
set -euo pipefail
cd "$(dirname "$0")/.."

size=${1:-1G}
runs=${RUNS:-5}
awk_runs=${AWK_RUNS:-1}
cache=${BENCH_CACHE:-.cache/bench}
build=build/bench
varnok=$PWD/$build/varnok
measure=$PWD/$build/bench/measure
gen=$PWD/$build/bench/gen_data

cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null

mkdir -p "$cache"
cache=$(cd "$cache" && pwd)
generate() {  # name size [tree files]
  local target=$cache/$1
  [ -e "$target" ] && return
  echo "generating $target ($2)" >&2
  if [ $# -ge 3 ]; then
    "$gen" --size "$2" --seed 1 --tree "$3" "$target.tmp" && mv "$target.tmp" "$target"
  else
    "$gen" --size "$2" --seed 1 "$target.tmp" && mv "$target.tmp" "$target"
  fi
}
generate "ZRK_big_A-$size.txt" "$size"
generate "ZRK_small_A-100M.txt" 100M
generate "tree_$size" "$size" 500

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# run_workload label input_bytes varnok-args... -- reference-file
run_workload() {
  local label=$1 bytes=$2; shift 2
  local args=() ; while [ "$1" != "--" ]; do args+=("$1"); shift; done; shift
  local reference=$1
  : >v.t; : >v.m; : >w.t; : >c.t
  for ((i = 0; i < runs; i++)); do
    "$measure" "$varnok" "${args[@]}" | tee -a v.all | { read -r t m; echo "$t" >>v.t; echo "$m" >>v.m; }
    "$measure" wc -l "$reference" | { read -r t m; echo "$t" >>w.t; }
    "$measure" cat "$reference" | { read -r t m; echo "$t" >>c.t; }
  done
  local vt wt ct vm
  vt=$(median <v.t); wt=$(median <w.t); ct=$(median <c.t); vm=$(median <v.m)
  awk -v l="$label" -v b="$bytes" -v vt="$vt" -v wt="$wt" -v ct="$ct" -v vm="$vm" 'BEGIN {
    printf "| %-22s | %8.3f | %8.3f | %8.3f | %6.2f | %6.2f | %7.0f | %7.0f | %5.2f |\n",
      l, vt, wt, ct, vt / wt, ct / wt, b / vt / 1e6, vm / 1024, vm * 1024 / b }'
  echo "$vt" >"last_$label.time"
}

big=$cache/ZRK_big_A-$size.txt
small=$cache/ZRK_small_A-100M.txt
tree=$cache/tree_$size
big_bytes=$(stat -c %s "$big")
small_bytes=$(stat -c %s "$small")
tree_bytes=$(find "$tree" -type f -name 'ZRK_*_A-*.txt' -printf '%s\n' | awk '{ s += $1 } END { print s }')
# wc -l and cat read the tree's bytes as one stream of files.
find "$tree" -type f -name 'ZRK_*_A-*.txt' >tree.list
cat_tree=$work/tree.cat
cat $(cat tree.list) >"$cat_tree"

echo
echo "varnok benchmark on $(nproc) cores, $(date -u +%Y-%m-%d); medians of $runs runs,"
echo "each run of varnok alternated with wc -l and cat on the same bytes."
echo
echo "| workload               | varnok s | wc -l s  |  cat s   | ×wc -l | cat×wc |   MB/s  | peak MB | ×size |"
echo "|------------------------|----------|----------|----------|--------|--------|---------|---------|-------|"
run_workload "-f $size" "$big_bytes" -f "$big" -- "$big"
run_workload "-f 100M" "$small_bytes" -f "$small" -- "$small"
run_workload "-d tree $size (500 files)" "$tree_bytes" -d "$tree" -- "$cat_tree"

for ((i = 0; i < awk_runs; i++)); do
  "$measure" "$OLDPWD/bench/awk_pipeline.sh" "$small"
done | awk '{ print $1 }' | median >awk.t
awk_t=$(cat awk.t)
small_t=$(cat "last_-f 100M.time")
big_t=$(cat "last_-f $size.time")
tree_t=$(cat "last_-d tree $size (500 files).time")
echo
awk -v a="$awk_t" -v s="$small_t" -v b="$big_t" -v t="$tree_t" -v sz="$size" 'BEGIN {
  printf "awk + sort pipeline (mawk) on 100M: %.2f s, %.1f × the time of varnok -f on it\n", a, a / s
  printf "scaling: -f %s takes %.2f × the time of -f 100M\n", sz, b / s
  printf "directory job over the same bytes in 500 files: %.2f × the time of -f %s\n", t / b, sz }'
