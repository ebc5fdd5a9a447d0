#!/bin/bash
# The sources are formatted as .clang-format says. make deps installs
# clang-format; a packager's machine may lack it, and then this is skipped.
set -euo pipefail
cd "$1"
command -v clang-format >/dev/null || { echo "SKIPPED: clang-format is not installed (make deps)"; exit 77; }
shopt -s globstar
files=(src/**/*.cpp src/**/*.hpp tests/**/*.cpp tests/**/*.hpp bench/*.cpp fuzz/*.cpp)
clang-format --dry-run --Werror "${files[@]}"
echo "formatted: ${#files[@]} files"
