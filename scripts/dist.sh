#!/bin/sh
# Writes build/varnok-<version>.tar.gz from the committed tree: the release
# tarball a distribution builds from. The same commit gives the same bytes.
set -eu
cd "$(dirname "$0")/.."
version=$(sed -n 's/^project(varnok VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "no version in CMakeLists.txt" >&2; exit 1; }
if ! git diff --quiet HEAD -- 2>/dev/null; then
  echo "note: uncommitted changes are not in the tarball" >&2
fi
mkdir -p build
tarball=build/varnok-$version.tar.gz
git archive --format=tar --prefix="varnok-$version/" HEAD | gzip -9 -n >"$tarball"
echo "$tarball"
