#!/usr/bin/env bash
# Runs the plug-in validator (pluginval) at strictness 10 on the built VST3 and LV2, in two
# passes each: all tests, then without "Plugin state": run before it in the same process, that
# test leaves "Plugin state restoration" nothing to find, so only the second pass really tests
# restoration. Needs a build (scripts/test.sh) and the validator, by default
# beside the checkout (../shared/tools/pluginval), or wherever PLUGINVAL points.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${LUMASIL_BUILD_DIR:-build}
pluginval=${PLUGINVAL:-../shared/tools/pluginval/pluginval}
artefacts="$build/Lumasil_artefacts/Release"
if [ ! -x "$pluginval" ]; then
    echo "validate: no validator at $pluginval (set PLUGINVAL)" >&2
    exit 1
fi

# Tests named here are skipped, one name per line (the validator's format for the list).
lists=$(mktemp -d)
trap 'rm -rf "$lists"' EXIT
: >"$lists/none"
: >"$lists/lv2"
printf 'Plugin state\n' >"$lists/no-state"
# JUCE's LV2 wrapper makes parameters patch parameters, not control ports: the host learns their
# values only from the messages the plug-in sends while it processes. The restoration test reads
# them right after the restore, with no block in between, so it cannot see restored values
# there. The host test checks LV2 restores with a block after them, as LV2 hosts run.
printf 'Plugin state\nPlugin state restoration\n' >"$lists/no-state-lv2"
# The validator's LV2 host now and then grows a message buffer of its own inside the process call
# (a std::vector<char> in its LV2 instance's processBlockImpl, which passes every message between
# plug-in and UI: no frame of the plug-in on that stack), about one run in four. Its allocation
# check would count that against the plug-in at random, so it runs on VST3 only; the plug-in's
# own audio path is counted by the processor's allocation tests.
printf 'Allocations during process\n' >>"$lists/lv2"
printf 'Allocations during process\n' >>"$lists/no-state-lv2"
# Extra names to skip in every pass, e.g. while a test is being worked on elsewhere.
if [ -n "${PLUGINVAL_SKIP:-}" ]; then
    for list in "$lists"/*; do
        printf '%s\n' "$PLUGINVAL_SKIP" | tr ',' '\n' >>"$list"
    done
fi

validate() {
    local bundle=$1 list=$2
    local skip=()
    if [ -s "$lists/$list" ]; then
        skip=(--disabled-tests "$lists/$list")
    fi
    echo "-- pluginval: $bundle, skipping: $(paste -sd, "$lists/$list")"
    xvfb-run -a -s "-screen 0 1600x1200x24" "$pluginval" --strictness-level 10 \
        --timeout-ms 300000 "${skip[@]}" --validate "$bundle"
}

validate "$artefacts/VST3/Lumasil.vst3" none
validate "$artefacts/VST3/Lumasil.vst3" no-state
validate "$artefacts/LV2/Lumasil.lv2" lv2
validate "$artefacts/LV2/Lumasil.lv2" no-state-lv2
