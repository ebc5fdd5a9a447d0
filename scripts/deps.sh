#!/bin/sh
# Installs the Debian packages a target needs, when any is missing; silent
# when everything is present.
#
#   scripts/deps.sh --build [PACKAGE...]   what building the program needs
#   scripts/deps.sh [PACKAGE...]           that, and what the tests need
#
# Another apt (unattended upgrades on a fresh machine, say) may hold the
# package lock: apt-get waits for it, up to DPKG_LOCK_WAIT seconds (default
# 600), and says so. Recommended packages are not installed.
set -eu

build="g++ cmake ninja-build pkg-config libre2-dev zlib1g-dev libzstd-dev liblzma-dev libbz2-dev libisal-dev libcairo2-dev libattr1-dev"
tests="libgtest-dev libbenchmark-dev dpkg-dev groff-base man-db lintian valgrind tmux zsh fish clang-format git jq lz4"
if [ "${1:-}" = "--build" ]; then
  shift
  packages="$build $*"
else
  packages="$build $tests $*"
fi

missing=""
for package in $packages; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing="$missing $package"
done
[ -n "$missing" ] || exit 0

echo "Installing missing Debian packages:$missing"
if [ "$(id -u)" -eq 0 ]; then
  run=""
else
  run="sudo"
fi
wait=${DPKG_LOCK_WAIT:-600}
if command -v fuser >/dev/null &&
  fuser /var/lib/dpkg/lock-frontend /var/lib/apt/lists/lock >/dev/null 2>&1; then
  echo "Another package manager is running; waiting up to $wait s for it to finish"
fi
lock="-o DPkg::Lock::Timeout=$wait"
# shellcheck disable=SC2086
$run apt-get $lock update -qq
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $run apt-get $lock install -y -qq --no-install-recommends $missing
