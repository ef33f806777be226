#!/usr/bin/env bash
# Checks the LV2 description with lv2_validate, then runs the plug-in validator (pluginval) at
# strictness 10 on the built VST3 and LV2, in two passes each: all tests, then without "Plugin
# state": run before it in the same process, that test leaves "Plugin state restoration" nothing
# to find, so only the second pass really tests restoration. Needs a build (scripts/test.sh) and
# the validator, by default beside the checkout (../shared/tools/pluginval), or wherever
# PLUGINVAL points.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${LUMASIL_BUILD_DIR:-build}
pluginval=${PLUGINVAL:-../shared/tools/pluginval/pluginval}
# A checkout that is not beside the shared folder (a second work tree) finds it where it lives.
if [ -z "${PLUGINVAL:-}" ] && [ ! -x "$pluginval" ] && [ -x /work/shared/tools/pluginval/pluginval ]; then
    pluginval=/work/shared/tools/pluginval/pluginval
fi
artefacts="$build/Lumasil_artefacts/Release"
if [ ! -x "$pluginval" ]; then
    echo "validate: no validator at $pluginval (set PLUGINVAL)" >&2
    exit 1
fi

# The LV2 description against the LV2 vocabularies. Every error fails the check unless it is
# listed here, one line each as the check below prints it ("error: ... | subject | predicate |
# object"); none is listed today.
known_lv2_errors=()
for tool in lv2_validate sord_validate; do
    if ! command -v "$tool" >/dev/null; then
        echo "validate: $tool is missing (scripts/setup.sh installs it)" >&2
        exit 1
    fi
done
lv2_report=$(lv2_validate "$artefacts/LV2/Lumasil.lv2"/*.ttl 2>&1 || true)
if ! grep -q '^Found [0-9]* errors' <<<"$lv2_report"; then
    printf '%s\n' "$lv2_report" >&2
    echo "validate: lv2_validate did not run through" >&2
    exit 1
fi
lv2_errors=$(mktemp)
printf '%s\n' "$lv2_report" |
    awk '/^error:/ { if (e) print e; e = $0; next }
         /^[[:space:]]+[^[:space:]]/ && e { sub(/^[[:space:]]+/, ""); e = e " | " $0; next }
         /^[^[:space:]]/ && e { print e; e = "" }
         END { if (e) print e }' >"$lv2_errors"
unexpected=0
while IFS= read -r error; do
    known=0
    for allowed in "${known_lv2_errors[@]}"; do
        [ "$error" = "$allowed" ] && known=1
    done
    if [ "$known" = 0 ]; then
        echo "lv2_validate: $error" >&2
        unexpected=$((unexpected + 1))
    fi
done <"$lv2_errors"
rm -f "$lv2_errors"
if [ "$unexpected" -gt 0 ]; then
    echo "validate: the LV2 description has $unexpected error(s)" >&2
    exit 1
fi
echo "-- lv2_validate: no errors"

# Tests named here are skipped, one name per line (the validator's format for the list).
lists=$(mktemp -d)
trap 'rm -rf "$lists"' EXIT
: >"$lists/none"
: >"$lists/lv2"
printf 'Plugin state\n' >"$lists/no-state"
printf 'Plugin state\n' >"$lists/no-state-lv2"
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
