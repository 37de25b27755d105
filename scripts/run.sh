#!/usr/bin/env bash
# Builds Korvane, installs the bundle and runs it in a real host on a test
# signal. Being written.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh build
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
cmake --install build
