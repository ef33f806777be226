#!/usr/bin/env bash
# Runs the instances benchmark (N processors processed in turn on one thread, 48 kHz / 512) in
# several rounds and prints, for each N, the least CPU time per instance, that as a share of one
# core and as a ratio to one instance in the same run, and the memory each instance holds.
#   scripts/bench-instances.sh [rounds] [bench_processor]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-4}
bench=${2:-}
if [ -z "$bench" ]; then
    . scripts/release-build.sh
    releaseBuild bench_processor
    bench="$build/bench/bench_processor"
fi
for ((r = 0; r < rounds; ++r)); do
    "$bench" --benchmark_filter='^instances/' --benchmark_repetitions=3 2>/dev/null |
        awk '$1 ~ /^instances\/instances:[0-9]+(_|$)/ && $1 !~ /_(mean|median|stddev|cv|min)$/ {
                 n = $1; sub(/.*instances:/, "", n); sub(/_.*/, "", n)
                 per = ""; mem = ""
                 for (i = 1; i <= NF; ++i) {
                     if ($i ~ /^per_instance=/) { v = $i; sub("per_instance=", "", v)
                         scale = v ~ /ms$/ ? 1e-3 : v ~ /us$/ ? 1e-6 : v ~ /ns$/ ? 1e-9 : 1
                         sub("[mun]?s$", "", v); per = v * scale }
                     if ($i ~ /^heap_MB=/) { mem = $i; sub("heap_MB=", "", mem) }
                 }
                 print n, per, mem }'
done | awk '{ if (!($1 in best) || $2 < best[$1]) best[$1] = $2; mem[$1] = $3 }
            END { printf "%9s %14s %12s %8s %14s\n", "instances", "us/instance", "core share", "x one", "heap MB"
                  for (n in best) printf "%9d %14.2f %11.3f%% %8.3f %14.1f\n", n, best[n] * 1e6,
                      100 * best[n] / (512 / 48000), best[n] / best[1], mem[n] }' | sort -n
