#!/bin/bash
# Two copies of the game on one data folder, both winning levels at the same time: the total
# record ends as the start plus both copies' points, every time. Each copy is a real process
# (`tapdrift sim` on the folder); each win goes through the game's own scoring, and each frame's
# save re-reads, merges and writes under the folder's lock.
#
#   bash tests/storage/two_copies_test.sh build/test/tapdrift
set -euo pipefail
tapdrift="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
wins=60
start=1000

# A copy that wins `wins` runs of score $1, one every few frames.
copy_script() {
  printf 'launch\n'
  for _ in $(seq "$wins"); do
    printf 'set PathGenerator.Score_record %s\npress PathGenerator.Player_won\nframes 3\n' "$1"
  done
}
copy_script 3 >"$work/a.sim"
copy_script 5 >"$work/b.sim"
printf 'launch\npref set bestrec %s\npref set cur_lvl_txt 4\npref set nxt_lvl_txt 5\nframes 1\n' "$start" >"$work/start.sim"
printf 'print pref:bestrec\n' >"$work/read.sim"
expected="pref:bestrec=$((start + wins * 3 + wins * 5))"

for round in 1 2 3 4 5; do
  dir="$work/data$round"
  "$tapdrift" sim --data-dir "$dir" "$work/start.sim" >/dev/null
  "$tapdrift" sim --data-dir "$dir" "$work/a.sim" >"$work/a.out" &
  a=$!
  "$tapdrift" sim --data-dir "$dir" "$work/b.sim" >"$work/b.out" &
  b=$!
  wait "$a"
  wait "$b"
  total="$("$tapdrift" sim --data-dir "$dir" "$work/read.sim")"
  if [ "$total" != "$expected" ]; then
    echo "round $round: $total, expected $expected (the start plus both copies' points)"
    exit 1
  fi
done
echo "two copies: every round ended at $expected"
