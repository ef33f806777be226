#!/usr/bin/env bash
# Redraws the README's picture of the editor, docs/screenshot.png: builds the editor tests, runs
# the screenshot test (the processor plays a few seconds first, so the read-out and the level
# lights show what a user sees) and copies its large picture into docs/.
#   scripts/update-screenshot.sh
#   LUMASIL_BUILD_DIR=out scripts/update-screenshot.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/release-build.sh
releaseBuild editor_tests

run=("$build/tests/editor/editor_tests" --gtest_filter='*EditorScreenshot.WritesThePicture*')
# The editor needs a display; give it a virtual one when there is none.
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    xvfb-run -a -s "-screen 0 1600x1200x24" "${run[@]}"
else
    "${run[@]}"
fi
cp "$build/tests/editor/screenshots/editor-1280x560.png" docs/screenshot.png
echo "docs/screenshot.png redrawn"
