#!/bin/bash
# The benchmark table: the converter against `wc -l` and `cat` on the same
# input, alternated run by run so that a noisy machine shifts all of them
# alike, then against the floor of the job (bench/floor.cpp), plus an awk +
# sort pipeline doing the same job. Rows under an
# address-space limit (prlimit --as) show the readings going to disk: their
# CSV files must be byte for byte those of the unlimited run.
#
#   bench/run.sh [SIZE]      SIZE of the large workload, default 1G (e.g. 100M, 10G)
# Environment: RUNS (default 5), BENCH_CACHE (default .cache/bench),
#              AWK_RUNS (default 1; the pipeline runs on the 100M input only).
# A SIZE other than 1G also runs the 1G file, so that the table shows how
# the time scales.
set -euo pipefail
cd "$(dirname "$0")/.."

size=${1:-1G}
runs=${RUNS:-5}
awk_runs=${AWK_RUNS:-1}
cache=${BENCH_CACHE:-.cache/bench}
build=build/bench
varnok=$PWD/$build/varnok
measure=$PWD/$build/bench/measure
floor=$PWD/$build/bench/floor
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
sizes=("$size")
[ "$size" != 1G ] && sizes+=(1G)
# The 100M row is always there, from its own file; a SIZE of 100M adds none.
[ "$size" = 100M ] && sizes=(1G)
for s in "${sizes[@]}"; do generate "ZRK_big_A-$s.txt" "$s"; done
generate "ZRK_small_A-100M.txt" 100M
generate "tree_1G" 1G 500
if [ ! -e "$cache/ZRK_dense_A-1G.txt" ]; then
  echo "generating $cache/ZRK_dense_A-1G.txt (1G, four readings a line)" >&2
  "$gen" --size 1G --seed 1 --dense "$cache/ZRK_dense_A-1G.txt.tmp" &&
    mv "$cache/ZRK_dense_A-1G.txt.tmp" "$cache/ZRK_dense_A-1G.txt"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
spread() { sort -n | awk 'NR == 1 { lo = $1 } { hi = $1 } END { print (lo > 0 ? hi / lo : 0) }'; }

# run_workload label input_bytes varnok-args... -- reference-files...
# The reference files are what wc -l and cat read: the same bytes. A
# non-empty `limit` runs varnok under prlimit with that address-space limit.
# The CSV files of the last run stay in csv_<label>/.
limit=
run_workload() {
  local label=$1 bytes=$2; shift 2
  local args=() ; while [ "$1" != "--" ]; do args+=("$1"); shift; done; shift
  local reference=("$@")
  local command=("$varnok")
  [ -n "$limit" ] && command=(prlimit "--as=$limit" "$varnok")
  : >v.t; : >v.m; : >w.t; : >c.t
  for ((i = 0; i < runs; i++)); do
    "$measure" "${command[@]}" "${args[@]}" | { read -r t m; echo "$t" >>v.t; echo "$m" >>v.m; }
    "$measure" wc -l "${reference[@]}" | { read -r t m; echo "$t" >>w.t; }
    "$measure" cat "${reference[@]}" | { read -r t m; echo "$t" >>c.t; }
  done
  local vt vs wt ws ct vm
  vt=$(median <v.t); vs=$(spread <v.t); wt=$(median <w.t); ws=$(spread <w.t)
  ct=$(median <c.t); vm=$(sort -n v.m | tail -1)
  awk -v l="$label" -v b="$bytes" -v vt="$vt" -v vs="$vs" -v wt="$wt" -v ws="$ws" \
      -v ct="$ct" -v vm="$vm" 'BEGIN {
    printf "| %-24s | %8.3f | %6.2f | %8.3f | %6.2f | %8.3f | %6.2f | %6.2f | %7.0f | %7.0f | %5.2f |\n",
      l, vt, vs, wt, ws, ct, vt / wt, ct / wt, b / vt / 1e6, vm / 1024, vm * 1024 / b }'
  echo "$vt" >"last_$label.time"
  echo "$vm" >"last_$label.peak"
  rm -rf "csv_$label" && mkdir "csv_$label"
  mv ./*.csv "csv_$label/" 2>/dev/null || true
}

# same_csv label-a label-b: the CSV files of two rows are identical.
same_csv() {
  if diff -rq "csv_$1" "csv_$2" >/dev/null; then echo "same bytes"; else echo "DIFFERENT BYTES"; fi
}

tree=$cache/tree_1G
small=$cache/ZRK_small_A-100M.txt
small_bytes=$(stat -c %s "$small")
find "$tree" -type f -name 'ZRK_*_A-*.txt' >tree.list
mapfile -t tree_files <tree.list
tree_bytes=$(xargs stat -c %s <tree.list | awk '{ s += $1 } END { print s }')
depths=$(awk -v t="$tree" '{ sub(t, ""); n = gsub("/", "/"); d[n] = 1 } END { c = 0; for (k in d) c++; print c }' tree.list)

echo
echo "varnok benchmark on $(nproc) cores, $(date -u +%Y-%m-%d); medians of $runs runs,"
echo "each run of varnok alternated with wc -l and cat on the same bytes;"
echo "spread: slowest / fastest run; peak: the largest resident set of the runs."
echo
echo "| workload                 | varnok s | spread | wc -l s  | spread |  cat s   | ×wc -l | cat×wc |   MB/s  | peak MB | ×size |"
echo "|--------------------------|----------|--------|----------|--------|----------|--------|--------|---------|---------|-------|"
for s in "${sizes[@]}"; do
  big=$cache/ZRK_big_A-$s.txt
  run_workload "-f $s" "$(stat -c %s "$big")" -f "$big" -- "$big"
done
if [ "$size" = 10G ]; then
  big=$cache/ZRK_big_A-10G.txt
  limit=$((2 << 30)) run_workload "-f 10G, --as=2G" "$(stat -c %s "$big")" -f "$big" -- "$big"
fi
run_workload "-f 100M" "$small_bytes" -f "$small" -- "$small"
run_workload "-d 1G in ${#tree_files[@]} files" "$tree_bytes" -d "$tree" -- "${tree_files[@]}"
dense=$cache/ZRK_dense_A-1G.txt
dense_bytes=$(stat -c %s "$dense")
run_workload "-f dense 1G" "$dense_bytes" -f "$dense" -- "$dense"
dense_readings=$(cat "csv_-f dense 1G"/*.csv | wc -l)
limit=$((1 << 30)) run_workload "-f dense 1G, --as=1G" "$dense_bytes" -f "$dense" -- "$dense"

# The floor: what any converter of the 1G file must do (bench/floor.cpp:
# read it in 1 MiB reads, check UTF-8, count line feeds and sensor names,
# write CSV files of the sizes varnok wrote), alternated with varnok.
big1=$cache/ZRK_big_A-1G.txt
mapfile -t csv_sizes < <(stat -c %s "csv_-f 1G"/*.csv)
: >fl.t; : >fv.t
for ((i = 0; i < runs; i++)); do
  "$measure" "$floor" "$big1" "${csv_sizes[@]}" | awk '{ print $1 }' >>fl.t
  "$measure" "$varnok" -f "$big1" | awk '{ print $1 }' >>fv.t
done
rm -f ./*.csv
echo
awk -v f="$(median <fl.t)" -v fs="$(spread <fl.t)" -v v="$(median <fv.t)" -v vs="$(spread <fv.t)" 'BEGIN {
  printf "floor on 1G (read, UTF-8, line feeds, names, the CSV sizes written): %.3f s (spread %.2f); varnok -f %.3f s (spread %.2f): %.2f × the floor\n",
    f, fs, v, vs, v / f }'

for ((i = 0; i < awk_runs; i++)); do
  "$measure" "$OLDPWD/bench/awk_pipeline.sh" "$small"
done | awk '{ print $1 }' | median >awk.t
echo
awk -v a="$(cat awk.t)" -v s="$(cat "last_-f 100M.time")" -v g="$(cat "last_-f 1G.time")" \
    -v b="$(cat "last_-f $size.time")" -v t="$(cat "last_-d 1G in ${#tree_files[@]} files.time")" \
    -v sz="$size" -v n="${#tree_files[@]}" -v d="$depths" 'BEGIN {
  printf "awk + sort pipeline (mawk) on 100M: %.2f s, %.1f × the time of varnok -f on it\n", a, a / s
  printf "scaling: -f 1G takes %.2f × the time of -f 100M\n", g / s
  if (sz != "1G" && sz != "100M") printf "scaling: -f %s takes %.2f × the time of -f 1G\n", sz, b / g
  printf "directory job over the 1G bytes in %d files at %d depths: %.2f × the time of -f 1G\n", n, d, t / g }'
awk -v n="$dense_readings" -v p="$(cat "last_-f dense 1G.peak")" -v q="$(cat "last_-f dense 1G, --as=1G.peak")" 'BEGIN {
  printf "dense 1G: %d readings; peak %.1f bytes a reading, %.1f under --as=1G, ", n, p * 1024 / n, q * 1024 / n }'
same_csv "-f dense 1G" "-f dense 1G, --as=1G"
if [ "$size" = 10G ]; then
  awk -v a="$(cat "last_-f 10G.time")" -v b="$(cat "last_-f 10G, --as=2G.time")" 'BEGIN {
    printf "-f 10G under --as=2G: %.2f × its unlimited time, ", b / a }'
  same_csv "-f 10G" "-f 10G, --as=2G"
fi

# Decompression: -z on the gzip of the 100M file against zcat | wc -l, the
# least a reader of the compressed file has to do; both alternated.
packed=$cache/ZRK_small_A-100M.txt.gz
[ -e "$packed" ] || gzip -6 -c "$small" >"$packed"
: >z.t; : >zc.t
for ((i = 0; i < runs; i++)); do
  "$measure" "$varnok" -z -f "$packed" | awk '{ print $1 }' >>z.t
  "$measure" sh -c "zcat '$packed' | wc -l" | awk '{ print $1 }' >>zc.t
done
rm -f ./*.csv
awk -v z="$(median <z.t)" -v zs="$(spread <z.t)" -v c="$(median <zc.t)" -v cs="$(spread <zc.t)" \
    -v p="$(cat "last_-f 100M.time")" 'BEGIN {
  printf "-z on the gzip of 100M: %.3f s (spread %.2f), zcat | wc -l %.3f s (spread %.2f): %.2f ×; %.2f × -f on the plain file\n",
    z, zs, c, cs, z / c, z / p }'

# The chart: -f on the 1G file with --plot (PNG and SVG) against -f alone,
# alternated; and what the PNG adds in instructions on the 100M file.
plotted=$cache/ZRK_big_A-1G.txt
: >p.t; : >s.t; : >f.t
for ((i = 0; i < runs; i++)); do
  "$measure" "$varnok" -f "$plotted" --plot chart.png | awk '{ print $1 }' >>p.t
  "$measure" "$varnok" -f "$plotted" --plot chart.svg | awk '{ print $1 }' >>s.t
  "$measure" "$varnok" -f "$plotted" | awk '{ print $1 }' >>f.t
done
rm -f ./*.csv chart.png chart.svg
awk -v p="$(median <p.t)" -v s="$(median <s.t)" -v f="$(median <f.t)" \
    -v fs="$(spread <f.t)" 'BEGIN {
  printf "--plot on 1G: PNG %.3f s, SVG %.3f s, without %.3f s (spread %.2f): %.2f × and %.2f ×\n",
    p, s, f, fs, p / f, s / f }'
mkdir plot_callgrind
(cd plot_callgrind && valgrind --tool=callgrind --callgrind-out-file=callgrind.out "$varnok" \
  -f "$small" --plot chart.png >/dev/null 2>callgrind.log)
plot_instructions=$(awk '/^summary:|^totals:/ { print $2; exit }' plot_callgrind/callgrind.out)

# Instructions, the figure a shared machine cannot blur: callgrind counts
# every instruction of a conversion of the 100M file.
mkdir callgrind
(cd callgrind && valgrind --tool=callgrind --callgrind-out-file=callgrind.out "$varnok" \
  -f "$small" >/dev/null 2>callgrind.log)
instructions=$(awk '/^summary:|^totals:/ { print $2; exit }' callgrind/callgrind.out)
small_readings=$(cat callgrind/*.csv | wc -l)
awk -v i="$instructions" -v b="$small_bytes" -v n="$small_readings" 'BEGIN {
  printf "instructions on 100M (callgrind): %.0f, %.2f a byte, %.0f a reading (%d readings)\n",
    i, i / b, i / n, n }'
awk -v i="$instructions" -v p="$plot_instructions" 'BEGIN {
  printf "instructions on 100M with --plot chart.png: %.0f, %.3f × without\n", p, p / i }'
