#!/bin/bash
# The sources are formatted as .clang-format says. make deps installs
# clang-format, so its absence is a failure, not a reason to skip.
set -euo pipefail
cd "$1"
command -v clang-format >/dev/null || { echo "FAILED: clang-format is not installed (make deps)"; exit 1; }
files=(src/*.cpp src/*.hpp tests/*.cpp tests/*.hpp bench/*.cpp fuzz/*.cpp)
clang-format --dry-run --Werror "${files[@]}"
echo "formatted: ${#files[@]} files"
