#!/bin/sh
# Whole-frame encoding and decoding (stereo, 132 kbit/s) under two kernel
# tiers, side by side on this machine: the runs alternate between the tiers
# and the fastest of each is kept, so that the load of the machine hits both.
# Usage: bench/compare_tiers.sh BUILD_DIR [BASE_TIER] [TIER] [ROUNDS]
# (a build with -DQUARTET_BUILD_BENCH=ON; tiers as QUARTET_CPU_MASK names them).
set -eu
build=${1:?usage: compare_tiers.sh BUILD_DIR [BASE_TIER] [TIER] [ROUNDS]}
base=${2:-sse4.1}
tier=${3:-avx2}
rounds=${4:-5}
bench="$build/bench/quartet_bench"
[ -x "$bench" ] || { echo "no $bench (configure with -DQUARTET_BUILD_BENCH=ON)" >&2; exit 2; }
results=$(mktemp)
trap 'rm -f "$results"' EXIT
i=0
while [ "$i" -lt "$rounds" ]; do
  for mask in "$base" "$tier"; do
    QUARTET_CPU_MASK=$mask "$bench" --benchmark_filter='BM_(Encode|Decode)/384$' 2>/dev/null |
      awk -v mask="$mask" '/^BM_/ { print mask, $1, $2 }' >>"$results"
  done
  i=$((i + 1))
done
awk -v base="$base" -v tier="$tier" '
  { key = $1 " " $2; if (!(key in best) || $3 < best[key]) best[key] = $3 }
  END {
    printf "%-8s %14s %14s %8s\n", "", base " ns", tier " ns", "speed-up"
    split("BM_Encode/384 BM_Decode/384", names, " ")
    for (n = 1; n <= 2; ++n) {
      b = best[base " " names[n]]; t = best[tier " " names[n]]
      printf "%-8s %14d %14d %7.2fx\n", substr(names[n], 4, 6), b, t, b / t
    }
  }' "$results"
