#!/bin/bash
# make lint: clang-tidy on every C++ source, fuzz targets included (checks in
# .clang-tidy), and ShellCheck on every shell script and the completion.
# Fails on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset lint >/dev/null
status=0
shopt -s globstar
sources=(src/**/*.cpp tests/**/*.cpp bench/*.cpp)
echo "clang-tidy: ${#sources[@]} files"
# In parallel, one file per process, as many as there are cores.
if ! printf '%s\0' "${sources[@]}" |
  xargs -0 -n 1 -P "$(nproc)" clang-tidy -p build/lint --quiet \
    --extra-arg=-Wno-unknown-warning-option 2>/dev/null; then
  status=1
fi
# The fuzz targets build only with clang's fuzzer: they are checked with
# the library's flags given by hand.
fuzz_sources=(fuzz/*.cpp)
echo "clang-tidy: ${#fuzz_sources[@]} fuzz targets"
if ! printf '%s\0' "${fuzz_sources[@]}" |
  xargs -0 -I {} -P "$(nproc)" clang-tidy --quiet \
    --extra-arg=-Wno-unknown-warning-option {} -- -std=c++20 -Isrc -Itests \
    -Ibuild/lint/generated 2>/dev/null; then
  status=1
fi
scripts=(scripts/*.sh tests/*.sh bench/*.sh .ci/run completion/varnok.bash)
echo "shellcheck: ${#scripts[@]} files"
shellcheck -x -s bash "${scripts[@]}" || status=1
exit $status
