#!/usr/bin/env bash
# The whole test suite, from a fresh Debian 12 machine: installs what the
# tests need, configures, builds (warnings as errors) and runs every test,
# then the Debian packages, the sanitizer stages and the fuzzers.
#
#   scripts/test.sh                 everything
#   BUILD_DIR=dir scripts/test.sh   another build folder (default: build);
#                                   TSAN_BUILD_DIR, ASAN_BUILD_DIR and
#                                   FUZZ_BUILD_DIR likewise for the others
#   FUZZ_SECONDS=n scripts/test.sh  seconds per fuzz target (default: 60)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh test

build=${BUILD_DIR:-build}
jobs=$(nproc)

stage() { printf '\n==== %s (%s)\n' "$1" "$(date +%T)"; }

stage "plain build and suite"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_WERROR=ON
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" -j "$jobs" --output-on-failure --no-tests=error

# The Debian packages: built from a copy of the sources, linted, installed
# on this machine, checked as a user finds them and removed again.
stage "Debian packages"
JOBS=$jobs bash scripts/check-packages.sh

# The threaded parts again under ThreadSanitizer: only the executables
# labelled "tsan" are built and run there. llvmpipe's own threads stay out
# of the way (LP_NUM_THREADS=0: it draws on the calling thread).
stage "ThreadSanitizer"
tsan=${TSAN_BUILD_DIR:-build-tsan}
cmake -S . -B "$tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_WERROR=ON -DKORVANE_SANITIZE=thread \
  -DKORVANE_BUILD_BENCH=OFF
cmake --build "$tsan" -j "$jobs" --target tsan_tests
LP_NUM_THREADS=0 TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir "$tsan" -j "$jobs" -L tsan --output-on-failure

# The suite under AddressSanitizer with UndefinedBehaviorSanitizer (any
# finding ends the test that made it; a leak fails it at exit). The jalv
# tests are not built there; soak, stress and memory, which measure the
# process's memory, run in the plain build only.
stage "AddressSanitizer and UndefinedBehaviorSanitizer"
asan=${ASAN_BUILD_DIR:-build-asan}
cmake -S . -B "$asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_WERROR=ON -DKORVANE_SANITIZE=address \
  -DKORVANE_BUILD_BENCH=OFF
cmake --build "$asan" -j "$jobs"
# One test is run without the leak check: after it has passed, GCC 12's
# leak checker crashes in its own scan at exit (ScanRangeForPointers reading
# address 0xe50, "Tracer caught signal 11") in some layouts of that binary,
# depending even on the working folder's length; the same test with the
# leak check passes from other folders, and the binary's other tests keep it.
unleaked='^GridTest\.ATargetThatCannotBeCopiedExactlyIsDrawnEveryTime$'
LP_NUM_THREADS=0 ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1" \
  ctest --test-dir "$asan" -j "$jobs" -LE '(^|,)(e2e|soak|stress|memory)(,|$)' -E "$unleaked" --output-on-failure \
  --no-tests=error
LP_NUM_THREADS=0 ASAN_OPTIONS="detect_leaks=0" UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1" \
  ctest --test-dir "$asan" -R "$unleaked" --output-on-failure --no-tests=error

# The fuzz targets with libFuzzer (clang 14, with address and undefined
# behaviour checks), each for a bounded time from a copy of its committed
# seeds, so the clone's corpus stays as it is. A crash or a broken
# invariant fails the run; the input that did it is kept in <folder>/artifacts.
# Warnings are the plain build's business: clang's differ from GCC's.
stage "fuzzing"
fuzz=${FUZZ_BUILD_DIR:-build-fuzz}
CC=clang-14 CXX=clang++-14 cmake -S . -B "$fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_SANITIZE=address \
  -DKORVANE_FUZZ=ON -DKORVANE_BUILD_TESTS=OFF -DKORVANE_BUILD_BENCH=OFF
cmake --build "$fuzz" -j "$jobs" --target fuzz_targets
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
mkdir -p "$fuzz/artifacts"
for target in control_port_fuzzer state_restore_fuzzer port_event_fuzzer; do
  stage "fuzzing $target"
  cp -r "fuzz/corpus/$target" "$corpus/$target"
  "$fuzz/fuzz/$target" -max_total_time="${FUZZ_SECONDS:-60}" -timeout=30 -print_final_stats=1 \
    -artifact_prefix="$fuzz/artifacts/$target-" "$corpus/$target"
done
stage "all stages passed"
