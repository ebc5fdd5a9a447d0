#!/bin/bash
# Checks of the installed form: install_test.sh man|completion|package VARNOK SOURCE_DIR BUILD_DIR
# Exits 77 (skipped) with a line saying why when a tool it needs is missing.
set -euo pipefail
what=$1 varnok=$2 source=$3 build=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; exit 1; }
need() { command -v "$1" >/dev/null || skip "$1 is not installed"; }

check_man() {
  need groff
  local page=$source/man/varnok.1 warnings
  warnings=$(groff -man -ww -z "$page" 2>&1) || fail "groff failed: $warnings"
  [ -z "$warnings" ] || fail "groff warnings: $warnings"
  # Every option of --help is documented.
  local help options
  help=$("$varnok" --help)
  options=$(grep -oE '(^|[ ,])--?[a-zA-Z][a-zA-Z-]*' <<<"$help" | tr -d ' ,' | sort -u)
  [ -n "$options" ] || fail "no options found in --help"
  for option in $options; do
    local escaped=${option//-/\\\\-}
    grep -qE -- "$escaped" "$page" || fail "option $option of --help is missing from the man page"
  done
  echo "man page: renders cleanly, documents $(wc -w <<<"$options") options"
}

complete_words() {  # words... ; prints what the completion offers for the last word
  (
    cd "$scratch/tree"
    # shellcheck disable=SC1090
    source "$source/completion/varnok.bash"
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _varnok
    printf '%s\n' "${COMPREPLY[@]}" | sort
  )
}

check_completion() {
  mkdir -p "$scratch/tree/data_dir" "$scratch/tree/docs"
  : >"$scratch/tree/data.txt"
  local got
  got=$(complete_words varnok --f)
  [ "$got" = "--filename" ] || fail "--f completes to '$got'"
  got=$(complete_words varnok -)
  for option in -f --filename -d --directory -s -h --help -V --version; do
    grep -qx -- "$option" <<<"$got" || fail "option $option not offered: $got"
  done
  got=$(complete_words varnok -f da)
  [ "$got" = $'data.txt\ndata_dir' ] || fail "-f da offers '$got'"
  got=$(complete_words varnok -d "")
  [ "$got" = $'data_dir\ndocs' ] || fail "-d offers '$got'"
  got=$(complete_words varnok --directory=d)
  [ "$got" = $'data_dir\ndocs' ] || fail "--directory=d offers '$got'"
  echo "completion: options, files after -f, directories after -d"
}

check_package() {
  need cpack
  need dpkg-deb
  need dpkg-shlibdeps
  (cd "$build" && cpack -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1) ||
    fail "cpack failed: $(cat "$scratch/cpack.log")"
  local deb=$scratch/out/varnok_0.1.0_amd64.deb
  [ -f "$deb" ] || fail "no $deb: $(ls "$scratch/out")"
  [ "$(dpkg-deb -f "$deb" Section)" = utils ] || fail "section is not utils"
  dpkg-deb -f "$deb" Depends | grep -q libc6 || fail "no shared library dependencies"
  dpkg -x "$deb" "$scratch/root"
  local installed=$scratch/root/usr/bin/varnok
  [ "$("$installed" -V)" = "varnok 0.1.0" ] || fail "installed varnok -V"
  mkdir "$scratch/run"
  (cd "$scratch/run" && "$installed" -f "$source/samples/ZRK_010125_A-000.txt" >/dev/null) ||
    fail "installed varnok cannot convert the sample"
  [ -s "$scratch/run/ZRK_010125_A-000_T1ZRK.csv" ] || fail "no CSV from the installed varnok"
  if command -v man >/dev/null; then
    MANWIDTH=80 man -l "$scratch/root/usr/share/man/man1/varnok.1.gz" 2>&1 | grep -q "EXIT STATUS" ||
      fail "man -l cannot render the installed page"
  else
    echo "man is not installed: the installed page is not rendered"
  fi
  [ -f "$scratch/root/usr/share/bash-completion/completions/varnok" ] || fail "no completion installed"
  if command -v lintian >/dev/null; then
    local report
    report=$(lintian --tag-display-limit 0 "$deb" 2>&1 || true)
    if grep -q '^E:' <<<"$report"; then fail "lintian errors: $report"; fi
    echo "lintian: no errors${report:+ (other tags: $(grep -c . <<<"$report"))}"
  else
    echo "lintian is not installed: the package is not linted"
  fi
  echo "package: $(basename "$deb") installs and runs"
}

case $what in
  man) check_man ;;
  completion) check_completion ;;
  package) check_package ;;
  *) fail "unknown check $what" ;;
esac
