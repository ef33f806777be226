#!/usr/bin/env bash
# Measures processBlock against an earlier revision in one run: builds that revision's benchmark
# next to this tree's and runs the two in turn, several rounds, so that both see much the same
# load on a shared machine. Prints the least share of one core of each case, and each case of this
# tree as a ratio to the earlier revision's case of the same name, or else to its first case.
#   scripts/bench-compare.sh <revision> [filter for this tree] [filter for the revision] [rounds]
# e.g. scripts/bench-compare.sh a5faa26 'kernel:./setting:[0-2]$' 'lowcut:0' 6
set -euo pipefail
cd "$(dirname "$0")/.."
rev=${1:?"usage: scripts/bench-compare.sh <revision> [filter] [filter then] [rounds]"}
filterNow=${2:-.}
filterThen=${3:-$filterNow}
rounds=${4:-6}

. scripts/release-build.sh
releaseBuild bench_processor
earlierRevisionBuild "$rev" "compare-$rev" bench_processor

# Prints "<who> <case> <core share>" for each of three repetitions of each case (earlier
# revisions report no least of their own).
run() {
    "$1" --benchmark_filter="$3" --benchmark_repetitions=3 2>/dev/null |
        awk -v who="$2" -f scripts/bench-core-share.awk
}
for ((r = 0; r < rounds; ++r)); do
    run "$then/build/bench/bench_processor" then "$filterThen"
    run "$build/bench/bench_processor" now "$filterNow"
done | awk '{ key = $1 " " $2; v = $3 + 0
              if (!(key in best) || v < best[key]) best[key] = v
              if ($1 == "then" && first == "") first = $2
              order[key] = ++n }
            END { printf "%-6s %-42s %11s %9s\n", "", "case", "core share", "ratio"
                  for (k in best) {
                      split(k, part, " ")
                      ratio = ""
                      if (part[1] == "now") {
                          base = ("then " part[2]) in best ? best["then " part[2]] : best["then " first]
                          ratio = sprintf("%9.3f", best[k] / base)
                      }
                      printf "%-6s %-42s %10.3f%% %9s\n", part[1], part[2], 100 * best[k], ratio
                  } }' | sort
