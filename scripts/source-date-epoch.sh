#!/bin/sh
# Prints the time packages and archives are stamped with: the last commit's,
# or, outside git (an unpacked release tarball), that of CMakeLists.txt,
# which git archive set to the same commit's time.
set -eu
cd "$(dirname "$0")/.."
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git log -1 --format=%ct
else
  stat -c %Y CMakeLists.txt
fi
