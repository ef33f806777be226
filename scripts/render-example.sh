#!/usr/bin/env bash
# The main job: builds Lumasil and renders a bundled dry example into a wet file.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
echo "The offline renderer arrives with the plug-in; nothing to render yet."
