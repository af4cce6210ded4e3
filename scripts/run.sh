#!/usr/bin/env bash
# Installs what is missing, builds Velmora into build/ and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DVELMORA_SANITIZE= >/dev/null
cmake --build build -j "$(nproc)" --target velmora
exec build/velmora "$@"
