#!/usr/bin/env bash
# Installs whatever is missing, builds everything and runs the whole test suite.
# Extra arguments go to ctest (e.g. -R DelayLine to run matching tests only).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/release-build.sh
releaseBuild

run=(ctest --test-dir "$build" --output-on-failure --timeout 900 -j"$(nproc)" "$@")
# The editor tests need a display; give them a virtual one when there is none.
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    xvfb-run -a -s "-screen 0 1600x1200x24" "${run[@]}"
else
    "${run[@]}"
fi
