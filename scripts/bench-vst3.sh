#!/usr/bin/env bash
# Measures the VST3 as a host runs it against an earlier revision's, in one run: builds that
# revision's VST3 bundle next to this tree's, then runs bench_vst3 (this tree's host) on the two
# bundles in turn, several rounds, so that both see much the same load on a shared machine.
# Prints the least share of one core of each case and this tree's as a ratio to the earlier one.
# In place of a revision, the path of a VST3 bundle already built compares with that one.
#   scripts/bench-vst3.sh <revision or bundle> [rounds]
# e.g. scripts/bench-vst3.sh 0179a7d 8
set -euo pipefail
cd "$(dirname "$0")/.."
rev=${1:?"usage: scripts/bench-vst3.sh <revision> [rounds]"}
rounds=${2:-6}

. scripts/release-build.sh
releaseBuild bench_vst3 Lumasil_VST3

if [ -d "$rev" ]; then
    bundleThen=$(cd "$rev" && pwd)
else
    earlierRevisionBuild "$rev" "compare-vst3-$rev" Lumasil_VST3
    bundleThen="$then/build/Lumasil_artefacts/Release/VST3/Lumasil.vst3"
fi
bundleNow="$PWD/$build/Lumasil_artefacts/Release/VST3/Lumasil.vst3"

# Prints "<who> <case> <core share>" for each of three repetitions of each case.
run() {
    LUMASIL_VST3_BUNDLE="$1" "$build/bench/bench_vst3" --benchmark_repetitions=3 2>/dev/null |
        awk -v who="$2" -f scripts/bench-core-share.awk
}
for ((r = 0; r < rounds; ++r)); do
    run "$bundleThen" then
    run "$bundleNow" now
done | awk '{ key = $1 " " $2; v = $3 + 0
              if (!(key in best) || v < best[key]) best[key] = v }
            END { printf "%-6s %-32s %11s %9s\n", "", "case", "core share", "ratio"
                  for (k in best) {
                      split(k, part, " ")
                      ratio = part[1] == "now" ? sprintf("%9.3f", best[k] / best["then " part[2]]) : ""
                      printf "%-6s %-32s %10.3f%% %9s\n", part[1], part[2], 100 * best[k], ratio
                  } }' | sort
