#!/usr/bin/env bash
# The window's time to its first frame under Xvfb, as a player launching the game waits for it.
#
#   bash bench/first_frame.sh [TAPDRIFT] [RUNS] [BASELINE]
#       (default build/release/tapdrift, 9 runs; BASELINE: a second build to compare with)
#
# Each run starts `tapdrift play --screenshot FILE --after 0`, which shows the very first frame,
# saves it and quits, on one Xvfb server started once for all runs (its own start is not counted),
# with one data folder per build for all its runs, as a returning player has: the warm-up run is
# the first launch. With a BASELINE the two builds take turns, run by run, so that both see the
# same machine; its figures are printed after the first build's, prefixed "baseline_". It prints
# the median over the runs, after one unmeasured warm-up run:
#   process_ms      from the launch until the process has saved the first frame and exited
#   first_frame_ms  from the launch until the first frame was shown (a build that reports it:
#                   the window prints the moment when TAPDRIFT_LAUNCHED_AT_NS names the launch)
#   cpu_ms          processor time of the whole process (user and system), which other work on a
#                   busy machine disturbs far less than the wall-clock times
# Compare two builds with the same RUNS on the same machine.
set -euo pipefail
exe="$(realpath "${1:-build/release/tapdrift}")"
runs="${2:-9}"
baseline=""
[ -n "${3:-}" ] && baseline="$(realpath "$3")"
for e in "$exe" $baseline; do
  [ -x "$e" ] || { echo "first_frame: no program $e (build the release preset)" >&2; exit 2; }
done
work="$(mktemp -d /tmp/tapdrift-first-frame-XXXXXX)"
trap 'rm -rf "$work"' EXIT

cat >"$work/runs.sh" <<'RUNS'
set -euo pipefail
work="$1" runs="$2"
shift 2
median() { sort -n | awk '{v[NR] = $1} END {if (NR) print v[int((NR + 1) / 2)]}'; }
n=0
for exe in "$@"; do
  n=$((n + 1))
  : >"$work/process$n" ; : >"$work/first$n" ; : >"$work/cpu$n"
done
for i in $(seq 0 "$runs"); do
  n=0
  for exe in "$@"; do
    n=$((n + 1))
    rm -f "$work/shot.png"
    start=$(date +%s%N)
    TIMEFORMAT='%3U %3S'
    { time TAPDRIFT_LAUNCHED_AT_NS=$start "$exe" play --mute --data-dir "$work/data$n" --seed 1 \
      --screenshot "$work/shot.png" --after 0 2>"$work/err" >/dev/null; } 2>"$work/time"
    end=$(date +%s%N)
    [ -s "$work/shot.png" ] || { echo "first_frame: no screenshot from $exe" >&2; cat "$work/err" >&2; exit 1; }
    [ "$i" -eq 0 ] && continue  # the warm-up: files into the page cache, the data folder made
    echo $(((end - start) / 1000000)) >>"$work/process$n"
    awk '{printf "%d\n", ($1 + $2) * 1000}' "$work/time" >>"$work/cpu$n"
    sed -n 's/^tapdrift play: first frame after \([0-9.]*\) ms$/\1/p' "$work/err" >>"$work/first$n"
  done
done
echo "runs=$runs"
n=0
for exe in "$@"; do
  n=$((n + 1))
  prefix=""
  [ "$n" -eq 2 ] && prefix="baseline_"
  echo "${prefix}process_ms=$(median <"$work/process$n")"
  first=$(median <"$work/first$n")
  echo "${prefix}first_frame_ms=${first:-not reported}"
  echo "${prefix}cpu_ms=$(median <"$work/cpu$n")"
done
RUNS
xvfb-run -a -s "-screen 0 1280x1024x24" bash "$work/runs.sh" "$work" "$runs" "$exe" $baseline
