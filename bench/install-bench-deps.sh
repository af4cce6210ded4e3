#!/usr/bin/env bash
# Installs what the build needs plus the general tools the benchmarks compare against or run on
# (Debian 12): nginx for the site farm, wget2, ripgrep, curl, and python3 for the farm's
# generator and proxy. Run as root; does nothing when everything is there.
set -euo pipefail
exec bash "$(dirname "$0")/../scripts/install-deps.sh" nginx-light wget2 ripgrep curl python3
