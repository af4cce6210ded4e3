#!/usr/bin/env bash
# Installs what the build, the tests and the benchmarks need on Debian 12.
# Run as root; does nothing when everything is already there. Extra package names given as
# arguments are installed too (the benchmarks' tools).
set -euo pipefail

packages=(
  build-essential g++ clang libclang-rt-14-dev cmake ninja-build pkg-config
  qt6-base-dev qt6-svg-dev libqt6svg6 qt6-qpa-plugins libgl-dev
  libboost-dev libsimpleini-dev libidn2-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth fonts-noto-cjk fonts-wqy-zenhei qt6-translations-l10n
  dbus-daemon
  dpkg-dev desktop-file-utils appstream lintian python3
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages: ${missing[*]}; run this script as root to install them" >&2
  exit 1
fi

echo "installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
