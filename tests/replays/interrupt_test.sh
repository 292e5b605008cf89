#!/usr/bin/env bash
# Runs put on hold and taken up again on a random schedule, in the simulator or in the window
# (on an X server of its own, with a window manager), verify: two runs of a fresh install, each
# interrupted at random moments (a second interruption while on hold now and then, the back key's
# question answered "no" now and then), and each kept replay must match when `tapdrift verify`
# computes it again. In the window an interruption is the window losing focus or the window
# manager minimising it, and the player goes on with a click, so the window's own paths carry them.
#
#   bash tests/replays/interrupt_test.sh path/to/tapdrift sim|window [SEED]
# Without SEED a new one is drawn and printed (give it to play the same schedule again).
set -euo pipefail
exe="$1" where="$2" seed="${3:-$((RANDOM * 32768 + RANDOM))}"
case "$where" in
  sim) go_on=resume ;;
  window)
    for program in xvfb-run openbox; do
      command -v "$program" >/dev/null || { echo "$program is missing (scripts/deps.sh installs it)"; exit 1; }
    done
    go_on=tap
    ;;
  *) echo "usage: interrupt_test.sh TAPDRIFT sim|window [SEED]" >&2; exit 2 ;;
esac
echo "schedule seed $seed"
RANDOM=$seed
data="$(mktemp -d /tmp/tapdrift-interrupt-XXXXXX)"
trap 'rm -rf "$data"' EXIT

{
  echo "record $data/run1.tdr"
  echo "launch"
  for run in 1 2; do
    echo "seconds 1"
    echo "press Menu_Ui.StartGame"
    for _ in 1 2 3 4 5; do
      echo "frames $((RANDOM % 30 + 1))"
      if ((RANDOM % 5 == 0)); then
        echo "back"
        echo "frames $((RANDOM % 20 + 1))"
        echo "expect app:paused == false"
        echo "press Menu_Ui.BackToMenu"
        continue
      fi
      if [ "$where" = window ] && ((RANDOM % 2 == 0)); then echo "minimise"; else echo "interrupt"; fi
      echo "frames $((RANDOM % 40 + 1))"
      ((RANDOM % 2 == 0)) && echo "interrupt" && echo "frames $((RANDOM % 5 + 1))"
      echo "expect app:paused == true"
      echo "$go_on"
    done
    echo "until Player.enabled == false within 3000"
    if [ "$run" = 1 ]; then
      echo "seconds 2"
      echo "record $data/run2.tdr"
      echo "press Menu_Ui.Retry"
    fi
  done
} >"$data/schedule.sim"

# The run may end before the schedule is through: an interruption on the lose panel is still one.
if [ "$where" = sim ]; then
  "$exe" sim --seed $((seed % 9 + 1)) "$data/schedule.sim" >"$data/out.txt"
else
  # Minimising needs a window manager, and one must not stand on a display other tests share.
  xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    openbox >/dev/null 2>&1 &
    wm=$!
    status=0
    "$1" play --script "$2" --seed "$3" --mute >"$4" || status=$?
    kill "$wm" 2>/dev/null
    exit "$status"' play "$exe" "$data/schedule.sim" $((seed % 9 + 1)) "$data/out.txt"
fi
grep -c '^minimise' "$data/schedule.sim" | sed 's/^/minimised: /' || true
for run in 1 2; do
  [ -f "$data/run$run.tdr" ] || { echo "run $run kept no replay"; cat "$data/schedule.sim"; exit 1; }
  report="$("$exe" verify "$data/run$run.tdr")"
  grep -qx 'status=match' <<<"$report" ||
    { echo "run $run (seed $seed):"; echo "$report"; cat "$data/schedule.sim"; exit 1; }
  echo "run $run: $(grep -E '^(outcome|frames)=' <<<"$report" | tr '\n' ' ')"
done
