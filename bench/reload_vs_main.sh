#!/usr/bin/env bash
# A scene reload (bench/scene_reload.cpp) timed in this tree and in a build of an earlier commit,
# side by side in one run: prints each median and the ratio this/earlier.
#   bash bench/reload_vs_main.sh [COMMIT]     (default 3635ece, before reloads kept the parsed scene)
# The earlier commit is built once, in the tree compare_main.sh uses too (bench/baseline.sh), with
# this tree's benchmark source.
set -euo pipefail
cd "$(dirname "$0")/.."
base=${1:-3635ece}
source bench/baseline.sh
cache="$(baseline_tree "$PWD" "$base")"
cmp -s bench/scene_reload.cpp "$cache/bench/scene_reload.cpp" || cp bench/scene_reload.cpp "$cache/bench/"
# The old tree's benchmarks are every bench/*.cpp, found again at build time.
build_both "$PWD" "$cache" bench_scene_reload

# The median real time in microseconds of one benchmark of one program.
median() {
  "$1" --benchmark_filter="^$2\$" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_format=csv 2>/dev/null | awk -F, -v n="\"$2_median\"" '$1 == n { print $3 }'
}
# Three rounds, each build in turn, so that a busy moment of the machine falls on both; the
# least disturbed (smallest) median of each build is the figure.
for bm in BM_ReloadGameScene BM_ReadAndParseSceneFiles; do
  before="" after=""
  for round in 1 2 3; do
    before="$before $(median "$cache/build/release/bench/bench_scene_reload" $bm)"
    after="$after $(median build/release/bench/bench_scene_reload $bm)"
  done
  awk -v b="$before" -v a="$after" -v name=$bm -v base="$base" 'BEGIN {
    n = split(b, bs, " "); split(a, as, " "); mb = bs[1]; ma = as[1]
    for (i = 2; i <= n; i++) { if (bs[i] < mb) mb = bs[i]; if (as[i] < ma) ma = as[i] }
    printf "%s: %s %.1f us, this tree %.1f us, ratio %.3f\n", name, base, mb, ma, ma / mb }'
done
