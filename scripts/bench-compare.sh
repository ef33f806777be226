#!/usr/bin/env bash
# Measures processBlock against an earlier revision in one run: builds that revision's benchmark
# next to this tree's and runs the two in turn, several rounds, so that both see much the same
# load on a shared machine. Prints the least per-frame time of each case for both and their ratio.
#   scripts/bench-compare.sh <revision> [benchmark filter] [rounds]
# e.g. scripts/bench-compare.sh 0ce308d 'kernel:./setting:[0-3]$' 6
set -euo pipefail
cd "$(dirname "$0")/.."
rev=${1:?"usage: scripts/bench-compare.sh <revision> [filter] [rounds]"}
filter=${2:-.}
rounds=${3:-6}

scripts/setup.sh
build=${LUMASIL_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target bench_processor

then=$(mktemp -d)
trap 'git worktree remove --force "$then/src" >/dev/null 2>&1 || true; rm -rf "$then"' EXIT
git worktree add --detach "$then/src" "$rev" >/dev/null
cmake -S "$then/src" -B "$then/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$then/build" -j"$(nproc)" --target bench_processor

run() {
    "$1" --benchmark_filter="$filter" --benchmark_repetitions=3 \
        --benchmark_report_aggregates_only=true 2>/dev/null |
        awk -v who="$2" '/_min / { for (i = 1; i <= NF; ++i) if ($i ~ /^per_frame=/) {
                                     sub("per_frame=", "", $i); sub("ns", "", $i);
                                     name = $1; sub("_min$", "", name); print who, name, $i } }'
}
for ((r = 0; r < rounds; ++r)); do
    run "$then/build/bench/bench_processor" then
    run "$build/bench/bench_processor" now
done | awk '{ key = $2; v = $3 + 0
              if (!((key, $1) in best) || v < best[key, $1]) best[key, $1] = v
              seen[key] = 1 }
            END { printf "%-40s %12s %12s %8s\n", "case (ns per frame, least)", "then", "now", "now/then"
                  for (k in seen) if ((k, "then") in best && (k, "now") in best)
                      printf "%-40s %12.1f %12.1f %8.3f\n", k, best[k, "then"], best[k, "now"],
                             best[k, "now"] / best[k, "then"] }' | sort
