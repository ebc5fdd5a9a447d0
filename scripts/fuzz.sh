#!/bin/bash
# Runs every fuzz target for SECONDS (default 60) from its seed corpus under
# fuzz/corpus/, in parallel; fails when any target finds a fault. Inputs that
# made a target fail are kept in build/fuzz/findings/.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
seconds=${1:-60}
cmake --preset fuzz >/dev/null && cmake --build --preset fuzz >/dev/null || exit 1
out=build/fuzz
mkdir -p "$out/findings" "$out/logs"
pids=()
targets=(datetime temperature text_scan read_data cli outputs)
for target in "${targets[@]}"; do
  mkdir -p "$out/corpus/$target"
  "$out/fuzz/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$out/findings/$target-" -rss_limit_mb=4096 \
    "$out/corpus/$target" "fuzz/corpus/$target" >"$out/logs/$target.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then status=ok; else status=FAILED; failed=1; fi
  runs=$(grep -m1 -oE 'stat::number_of_executed_units: *[0-9]+' "$out/logs/$target.log" | grep -oE '[0-9]+$')
  printf '%-12s %-6s %12s executions in %s s\n' "$target" "$status" "${runs:-?}" "$seconds"
done
[ "$failed" = 0 ] || { echo "findings in $out/findings/, logs in $out/logs/"; exit 1; }
