# Reads Google Benchmark's console output and prints "<who> <case> <core share>" for each
# repetition of each case (not the aggregates), the share as a fraction: the benchmark scripts'
# common step. Set who with -v who=NAME.
$1 !~ /_(mean|median|stddev|cv|min)$/ {
    for (i = 1; i <= NF; ++i)
        if ($i ~ /^core_share=/) {
            v = $i
            sub("core_share=", "", v)
            scale = v ~ /ms$/ ? 1e-3 : v ~ /us$/ ? 1e-6 : 1
            sub("[mu]?s$", "", v)
            print who, $1, v * scale
        }
}
