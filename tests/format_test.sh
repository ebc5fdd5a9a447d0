#!/bin/bash
# The sources are formatted as .clang-format says. Exits 77 (skipped) when
# clang-format is missing.
set -euo pipefail
cd "$1"
command -v clang-format >/dev/null || { echo "SKIPPED: clang-format is not installed"; exit 77; }
clang-format --dry-run --Werror src/*.cpp src/*.hpp tests/*.cpp tests/*.hpp bench/*.cpp fuzz/*.cpp
echo "formatted: $(ls src/*.cpp src/*.hpp tests/*.cpp tests/*.hpp bench/*.cpp fuzz/*.cpp | wc -l) files"
