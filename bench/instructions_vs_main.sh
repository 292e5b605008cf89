#!/usr/bin/env bash
# Counts the instructions of the whole-game frame in this tree and in an older commit, with
# callgrind, and prints their ratio: a figure that a busy machine does not blur.
#
#   bash bench/instructions_vs_main.sh [--frames N] [--base COMMIT]
#
# Both builds run `tapdrift bench --frames N` under callgrind, counting only inside the headless
# host's frame and the autopilot's look before each frame (the launches the bench times first are
# left out). The older commit (default 3635ece) is built once into build/baseline-COMMIT, as
# compare_main.sh does. Both runs' bench lines are printed too: the autopilot's runs and levels
# must be the same in both, or the two did not play the same game. Run it by hand (it takes a
# few minutes); it needs valgrind.
set -euo pipefail

frames=6000
base=3635ece
while (($#)); do
  case "$1" in
    --frames) frames="$2"; shift 2 ;;
    --base) base="$2"; shift 2 ;;
    *) echo "usage: bash bench/instructions_vs_main.sh [--frames N] [--base COMMIT]" >&2; exit 2 ;;
  esac
done

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
base_hash="$(git -C "$root" rev-parse --short "$base^{commit}")"
# shellcheck source=bench/baseline.sh
source "$root/bench/baseline.sh"
cache="$(baseline_tree "$root" "$base_hash")"
build_both "$root" "$cache" tapdrift

work="$(mktemp -d "${TMPDIR:-/tmp}/tapdrift-instructions.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# The instructions one build spends in its frames and its autopilot. The host's namespace moved
# between commits, so its frame function is looked up by name in the executable.
count() {
  local exe="$1" name="$2" host
  host="$(nm -C "$exe" | awk 'match($0, /[A-Za-z_:]*host::Host::frame\(\)/) { print substr($0, RSTART, RLENGTH); exit }')"
  echo "callgrind: $name" >&2
  valgrind --tool=callgrind --callgrind-out-file="$work/$name.out" \
    --toggle-collect="$host" --toggle-collect='tools::Autopilot::before_frame(platform::core::World&)' \
    "$exe" bench --frames "$frames" >"$work/$name.txt" 2>"$work/$name.log"
  grep -E '^(levels_finished|runs_lost)=' "$work/$name.txt" | sed "s/^/$name /" >&2
  # callgrind's log ends with the events it collected.
  awk '/Collected :/ { n = $NF } END { print n }' "$work/$name.log"
}

old="$(count "$cache/build/release/tapdrift" "$base_hash")"
new="$(count "$root/build/release/tapdrift" "this_tree")"
if ! diff <(grep -E '^(levels_finished|runs_lost)=' "$work/$base_hash.txt") \
  <(grep -E '^(levels_finished|runs_lost)=' "$work/this_tree.txt") >/dev/null; then
  echo "warning: the two builds did not play the same game" >&2
fi
awk -v o="$old" -v n="$new" -v base="$base_hash" -v frames="$frames" 'BEGIN {
  printf "%-26s %14s %14s %8s\n", "instructions (" frames " frames)", base, "this tree", "new/old"
  printf "%-26s %14d %14d %8.3f\n", "frame+autopilot", o, n, n / o
}'
