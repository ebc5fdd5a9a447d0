#!/bin/sh
# Installs the Debian packages the build needs, when any is missing.
# Silent when everything is present.
set -eu

packages="g++ cmake ninja-build pkg-config libgtest-dev libcli11-dev libre2-dev libbenchmark-dev dpkg-dev groff-base man-db lintian valgrind tmux clang-format git $*"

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
$run apt-get update -qq
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $run apt-get install -y -qq $missing
