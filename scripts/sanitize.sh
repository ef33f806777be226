#!/usr/bin/env bash
# Builds the engine and the patch (no JUCE) with their tests under a sanitizer and runs them.
#   scripts/sanitize.sh address,undefined        all engine and patch tests
#   scripts/sanitize.sh thread [ctest args]       e.g. -R Concurrency
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

san=${1:-address,undefined}
shift || true
build="build-san-${san//,/-}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLUMASIL_JUCE=OFF -DLUMASIL_SANITIZE="$san" >/dev/null
cmake --build "$build" -j"$(nproc)"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
ctest --test-dir "$build" --output-on-failure --timeout 900 -j"$(nproc)" "$@"
