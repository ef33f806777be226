#!/usr/bin/env bash
# Renders the example and copies its impulse-response picture over the README's
# (docs/impulse-response.png). Rendering is deterministic with lowcut off, so the picture
# changes only when the sound or the drawing does; commit it when it has.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/render-example.sh >/dev/null
build=${LUMASIL_BUILD_DIR:-build}
cp "$build/examples/impulse-response.png" docs/impulse-response.png
git status --short docs/impulse-response.png
echo "docs/impulse-response.png updated from $build/examples/impulse-response.png"
