#!/usr/bin/env bash
# The main job: builds Lumasil (plug-ins, renderer, example maker; the tests are scripts/test.sh's
# job), makes the dry example from scratch and renders it through the plug-in into a wet file.
#   scripts/render-example.sh                 build into ./build
#   LUMASIL_BUILD_DIR=out scripts/render-example.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/release-build.sh
releaseBuild lumasil-render lumasil-make-example Lumasil_All

examples="$build/examples"
mkdir -p "$examples"
"$build/lumasil-make-example" "$examples/dry.wav"
"$build/lumasil-render" "$examples/dry.wav" "$examples/wet.wav" \
    --set Size=70 --set r_Feedback=60 --set mix=45 --tail auto
# The example's reverb alone, measured and drawn. The README shows this picture; it is drawn here
# and copied into docs/ only by scripts/update-docs-picture.sh, so that a run changes no
# tracked file.
"$build/lumasil-render" --impulse "$examples/impulse.wav" \
    --set Size=70 --set r_Feedback=60 --set mix=100 \
    --plot "$examples/impulse-response.png" --report "$examples/impulse.json"

artefacts="$build/Lumasil_artefacts/Release"
echo
echo "Dry example:  $examples/dry.wav"
echo "Wet render:   $examples/wet.wav"
echo "Its reverb:   $examples/impulse-response.png ($examples/impulse.json)"
for format in VST3/Lumasil.vst3 LV2/Lumasil.lv2 AU/Lumasil.component Standalone/Lumasil Standalone/Lumasil.app; do
    if [ -e "$artefacts/$format" ]; then
        printf '%-13s %s\n' "${format%%/*}:" "$artefacts/$format"
    fi
done
echo "Install the plug-ins with scripts/install.sh, or make the package with scripts/package.sh"
