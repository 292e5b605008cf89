#!/usr/bin/env bash
# Measures this tree against an older commit of the game, side by side on this machine.
#
#   bash bench/compare_main.sh [--rounds N] [--frames N] [--base COMMIT]
#
# The older commit (default 3635ece) is built once, release preset, into build/baseline-COMMIT
# (bench/baseline.sh) and kept there for later runs; this tree is built with the release preset. Then, round after
# round and alternating which goes first, each build runs `tapdrift bench` and a whole-process
# launch (`tapdrift sim` on a one-line script: start, load the scene, build the track, exit).
# It prints each figure's median over the rounds for both builds and the ratio new/old: below 1
# is faster or smaller. Too slow for the test command; run it by hand on a quiet machine.
set -euo pipefail

rounds=7
frames=20000
base=3635ece
while (($#)); do
  case "$1" in
    --rounds) rounds="$2"; shift 2 ;;
    --frames) frames="$2"; shift 2 ;;
    --base) base="$2"; shift 2 ;;
    *) echo "usage: bash bench/compare_main.sh [--rounds N] [--frames N] [--base COMMIT]" >&2; exit 2 ;;
  esac
done

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
base_hash="$(git -C "$root" rev-parse --short "$base^{commit}")"
# shellcheck source=bench/baseline.sh
source "$root/bench/baseline.sh"
cache="$(baseline_tree "$root" "$base_hash")"
build_both "$root" "$cache" tapdrift

old="$cache/build/release/tapdrift"
new="$root/build/release/tapdrift"
work="$(mktemp -d "${TMPDIR:-/tmp}/tapdrift-compare.XXXXXX")"
trap 'rm -rf "$work"' EXIT
printf 'launch\n' >"$work/launch.sim"

# One round of one build: its bench lines and its whole-process launch, appended to its file.
run_one() {
  local exe="$1" out="$2" t0 t1
  "$exe" bench --frames "$frames" >>"$out"
  t0=$(date +%s%N)
  "$exe" sim "$work/launch.sim" >/dev/null
  t1=$(date +%s%N)
  echo "process_launch_ms=$(awk -v d=$((t1 - t0)) 'BEGIN { printf "%.3f", d / 1e6 }')" >>"$out"
}

for ((r = 1; r <= rounds; ++r)); do
  echo "round $r of $rounds" >&2
  if ((r % 2)); then
    run_one "$old" "$work/old.txt"
    run_one "$new" "$work/new.txt"
  else
    run_one "$new" "$work/new.txt"
    run_one "$old" "$work/old.txt"
  fi
done

# Medians of every NAME=VALUE both builds report, then the ratios. frames_per_second is the
# inverse of us_per_frame and is left out; so are counts that are not costs.
awk -F= -v base="$base_hash" '
  function median(key, file,   n, i, j, t, a) {
    n = count[file, key]
    for (i = 1; i <= n; ++i) a[i] = vals[file, key, i]
    for (i = 2; i <= n; ++i) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; --j) a[j + 1] = a[j]; a[j + 1] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  FNR == 1 { file = (FILENAME ~ /old.txt$/) ? "old" : "new" }
  NF == 2 {
    if (!((file, $1) in count)) { count[file, $1] = 0; if (file == "old") order[++keys] = $1 }
    vals[file, $1, ++count[file, $1]] = $2
  }
  END {
    printf "%-22s %12s %12s %8s\n", "figure (median)", base, "this tree", "new/old"
    for (k = 1; k <= keys; ++k) {
      key = order[k]
      if (key ~ /^(frames|frames_per_second|levels_finished|runs_lost)$/ || !(("new", key) in count)) continue
      o = median(key, "old"); n = median(key, "new")
      printf "%-22s %12.3f %12.3f %8.3f\n", key, o, n, (o > 0 ? n / o : 0)
    }
  }
' "$work/old.txt" "$work/new.txt"
# Figures only this tree reports (a reload time, say): nothing to compare them with.
comm -13 <(cut -d= -f1 "$work/old.txt" | sort -u) <(cut -d= -f1 "$work/new.txt" | sort -u) |
  while read -r key; do
    grep "^$key=" "$work/new.txt" | cut -d= -f2 | sort -g |
      awk -v key="$key" '{ a[NR] = $1 } END { printf "%-22s %12s %12.3f %8s\n", key, "-", NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2, "(new)" }'
  done
