#!/usr/bin/env bash
# Cross-builds Lumasil for 64-bit Windows on Debian: the VST3 bundle, the Standalone (Lumasil.exe)
# and the renderer (lumasil-render.exe), into build-win/ (LUMASIL_WINDOWS_BUILD_DIR to change it).
# Installs what it needs first (scripts/setup-windows.sh). Extra arguments name other targets to
# build as well, e.g. `scripts/build-windows.sh all` for the test programs too.
set -euo pipefail
cd "$(dirname "$0")/.."

prefix=$(scripts/setup-windows.sh | tail -n 1)
build=${LUMASIL_WINDOWS_BUILD_DIR:-build-win}
# A build tree keeps the libraries it was configured with while they are there: other ones would
# change every compile command and so rebuild all of it.
configured=$(sed -n 's/^LUMASIL_WINDOWS_PREFIX:PATH=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
if [ -n "$configured" ] && [ -f "$configured/.complete" ]; then
  prefix=$configured
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/MinGW64.cmake" -DLUMASIL_WINDOWS_PREFIX="$prefix" \
  -DJUCE_DIR="$(dirname "$(dpkg -L juce-tools juce-modules-source 2>/dev/null |
    grep -m1 '/JUCEConfig.cmake$')")" >/dev/null
cmake --build "$build" -j"$(nproc)" --target Lumasil_VST3 Lumasil_Standalone lumasil-render "$@"

vst3="$build/Lumasil_artefacts/Release/VST3/Lumasil.vst3"
echo
echo "Windows builds:"
echo "  VST3        $vst3 (the library: Contents/x86_64-win/Lumasil.vst3)"
echo "  Standalone  $build/Lumasil_artefacts/Release/Standalone/Lumasil.exe"
echo "  Renderer    $build/lumasil-render.exe"
