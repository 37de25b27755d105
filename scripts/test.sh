#!/usr/bin/env bash
# The whole test suite, from a fresh Debian 12 machine: installs what the
# tests need, configures, builds (warnings as errors) and runs every test.
#
#   scripts/test.sh            everything
#   BUILD_DIR=dir scripts/test.sh   another build folder (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh test

build=${BUILD_DIR:-build}
jobs=$(nproc)

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_WERROR=ON
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" -j "$jobs" --output-on-failure --no-tests=error
