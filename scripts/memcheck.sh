#!/usr/bin/env bash
# The renderer's input-file tests under valgrind's memcheck: every case of the damaged-file table
# and every kind of file read, through the real renderer and processor, without one read of
# uninitialised memory or of memory not the program's. The sanitizers build in folders of their
# own and do not see uninitialised reads (GCC has no MemorySanitizer); this run uses the Release
# build that scripts/test.sh made. Extra arguments go to the test program (e.g. --gtest_filter=...).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/release-build.sh
releaseBuild render_input_tests

# --track-origins names where an uninitialised value came from; memory lost for good fails too.
valgrind --tool=memcheck --error-exitcode=1 --track-origins=yes \
    --leak-check=full --errors-for-leak-kinds=definite \
    "$build/tests/tools/render_input_tests" "$@"
