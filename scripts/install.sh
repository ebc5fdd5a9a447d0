#!/bin/sh
# make install and make uninstall:
#   install.sh install BUILD_DIR PREFIX [DESTDIR]
#   install.sh uninstall BUILD_DIR [DESTDIR]
# install puts the build in place with cmake --install and notes, beside
# cmake's list of files, the directories it had to make; uninstall removes
# those files and then those directories, deepest first, where they are
# empty. With nothing installed from BUILD_DIR, uninstall says so and
# succeeds.
set -eu
what=$1 build=$2
manifest=$build/install_manifest.txt
made=$build/install_directories.txt

case $what in
install)
  prefix=$3 destdir=${4:-}
  # Where the files go, learnt from an install into a scratch directory,
  # before anything is put in place: their directories that are missing
  # now are the ones this install makes.
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  DESTDIR=$scratch cmake --install "$build" --prefix "$prefix" >/dev/null
  : >"$scratch/directories"
  (cd "$scratch" && find . -mindepth 1 -type d | sed 's|^\.||') | sort | while IFS= read -r dir; do
    [ -e "$destdir$dir" ] || printf '%s\n' "$dir" >>"$scratch/directories"
  done
  DESTDIR=$destdir cmake --install "$build" --prefix "$prefix"
  # Directories noted by an earlier install that are still there stay noted.
  if [ -f "$made" ]; then cat "$made" >>"$scratch/directories"; fi
  sort -u "$scratch/directories" >"$made"
  ;;
uninstall)
  destdir=${3:-}
  if [ ! -f "$manifest" ]; then
    echo "make uninstall: nothing installed from $build is left"
    exit 0
  fi
  # cmake ends its list without a line feed.
  sed "s|^|$destdir|" "$manifest" | while IFS= read -r file || [ -n "$file" ]; do
    rm -f -- "$file"
  done
  if [ -f "$made" ]; then
    sort -r "$made" | while IFS= read -r dir; do
      rmdir -- "$destdir$dir" 2>/dev/null || true
    done
  fi
  rm -f "$manifest" "$made"
  ;;
*)
  echo "install.sh: install or uninstall, not '$what'" >&2
  exit 2
  ;;
esac
