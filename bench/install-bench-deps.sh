#!/usr/bin/env bash
# Installs the general tools the benchmarks compare against or run on (Debian 12): nginx for
# the site farm, wget2, ripgrep, curl, python3 for the farm's generator and proxy, and the
# build tools. Run as root; does nothing when everything is there.
set -euo pipefail
packages=(nginx-light wget2 ripgrep curl python3 ninja-build cmake g++ libbenchmark-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages: ${missing[*]}; run as root to install them" >&2
  exit 1
fi
echo "installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
