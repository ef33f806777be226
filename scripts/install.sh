#!/usr/bin/env bash
# Copies the built plug-ins into the user's plug-in folders (~/.vst3 and ~/.lv2 on Linux;
# ~/Library/Audio/Plug-Ins on macOS), building them first when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${LUMASIL_BUILD_DIR:-build}
artefacts="$build/Lumasil_artefacts/Release"
if [ "$(uname)" = Darwin ]; then
    targets=(Lumasil_VST3 Lumasil_AU)
    destinations=("VST3/Lumasil.vst3:$HOME/Library/Audio/Plug-Ins/VST3"
                  "AU/Lumasil.component:$HOME/Library/Audio/Plug-Ins/Components")
else
    targets=(Lumasil_VST3 Lumasil_LV2)
    destinations=("VST3/Lumasil.vst3:$HOME/.vst3" "LV2/Lumasil.lv2:$HOME/.lv2")
fi

missing=0
for entry in "${destinations[@]}"; do
    [ -e "$artefacts/${entry%%:*}" ] || missing=1
done
if [ "$missing" = 1 ]; then
    scripts/setup.sh
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"
fi

for entry in "${destinations[@]}"; do
    source="$artefacts/${entry%%:*}"
    folder="${entry#*:}"
    mkdir -p "$folder"
    rm -rf "${folder:?}/$(basename "$source")"
    cp -R "$source" "$folder/"
    echo "Installed $folder/$(basename "$source")"
done
