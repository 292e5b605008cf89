#!/usr/bin/env bash
# The window's time to its first frame under Xvfb, as a player launching the game waits for it.
#
#   bash bench/first_frame.sh [TAPDRIFT] [RUNS]     (default build/release/tapdrift, 9 runs)
#
# Each run starts `tapdrift play --screenshot FILE --after 0`, which saves the very first frame
# and quits, on one Xvfb server started once for all runs (its own start is not counted), with one
# data folder for all runs, as a returning player has: the warm-up run is the first launch. It prints the median over the runs, after one unmeasured warm-up run:
#   process_ms      from the launch until the process has saved the first frame and exited
#   first_frame_ms  from the launch until the first frame was shown (a build that reports it:
#                   the window prints the moment when TAPDRIFT_LAUNCHED_AT_NS names the launch)
#   cpu_ms          processor time of the whole process (user and system), which other work on a
#                   busy machine disturbs far less than the wall-clock times
# Compare two builds with the same RUNS on the same machine.
set -euo pipefail
exe="$(realpath "${1:-build/release/tapdrift}")"
runs="${2:-9}"
[ -x "$exe" ] || { echo "first_frame: no program $exe (build the release preset)" >&2; exit 2; }
work="$(mktemp -d /tmp/tapdrift-first-frame-XXXXXX)"
trap 'rm -rf "$work"' EXIT

cat >"$work/runs.sh" <<'RUNS'
set -euo pipefail
exe="$1" runs="$2" work="$3"
median() { sort -n | awk '{v[NR] = $1} END {if (NR) print v[int((NR + 1) / 2)]}'; }
: >"$work/process" ; : >"$work/first" ; : >"$work/cpu"
for i in $(seq 0 "$runs"); do
  rm -f "$work/shot.png"
  start=$(date +%s%N)
  TIMEFORMAT='%3U %3S'
  { time TAPDRIFT_LAUNCHED_AT_NS=$start "$exe" play --mute --data-dir "$work/data" --seed 1 \
    --screenshot "$work/shot.png" --after 0 2>"$work/err" >/dev/null; } 2>"$work/time"
  end=$(date +%s%N)
  [ -s "$work/shot.png" ] || { echo "first_frame: no screenshot" >&2; cat "$work/err" >&2; exit 1; }
  [ "$i" -eq 0 ] && continue  # the warm-up: files into the page cache
  echo $(((end - start) / 1000000)) >>"$work/process"
  awk '{printf "%d\n", ($1 + $2) * 1000}' "$work/time" >>"$work/cpu"
  sed -n 's/^tapdrift play: first frame after \([0-9.]*\) ms$/\1/p' "$work/err" >>"$work/first"
done
echo "runs=$runs"
echo "process_ms=$(median <"$work/process")"
first=$(median <"$work/first")
echo "first_frame_ms=${first:-not reported}"
echo "cpu_ms=$(median <"$work/cpu")"
RUNS
xvfb-run -a -s "-screen 0 1280x1024x24" bash "$work/runs.sh" "$exe" "$runs" "$work"
