#!/usr/bin/env bash
# Records the golden replays again: each tests/replays/scripts/NAME.script runs in the simulator
# and leaves tests/replays/NAME.tdr, and window.tdr is a level played by the autopilot in the
# window (under Xvfb when there is no display) with its real frame times.
#
# Run it after a change that makes the same inputs compute another run, together with a bump of
# replay::k_sim_version (src/replay/replay.h): the old replays are then refused as foreign.
#
#   bash tests/replays/record.sh            (uses build/release/tapdrift; TAPDRIFT=... for another)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
exe="${TAPDRIFT:-$root/build/release/tapdrift}"
[ -x "$exe" ] || { echo "record.sh: $exe is missing: build the release preset first" >&2; exit 2; }

for script in "$here"/scripts/*.script; do
  name="$(basename "$script" .script)"
  args="$(sed -n 's/^# record-args:[ ]*//p' "$script" | head -n 1)"
  # shellcheck disable=SC2086
  sed "s|@OUT@|$here/$name.tdr|" "$script" | "$exe" sim $args - >/dev/null
  echo "recorded $name.tdr ($(wc -c <"$here/$name.tdr") bytes)"
done

# The window: the autopilot plays level 20 in real time; the window keeps the run as the data
# folder's last replay, and quits once the time is up.
data="$(mktemp -d /tmp/tapdrift-record-XXXXXX)"
trap 'rm -rf "$data"' EXIT
printf 'pref set bestrec 900\npref set cur_lvl_txt 20\npref set nxt_lvl_txt 21\n' | "$exe" sim --data-dir "$data" - >/dev/null
window=("$exe" play --autoplay --hidden --mute --seed 2 --data-dir "$data" --screenshot "$data/end.png" --after 56)
if [ -z "${DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1280x1024x24" "${window[@]}" >/dev/null
else
  "${window[@]}" >/dev/null
fi
cp "$data/replays/last.tdr" "$here/window.tdr"
echo "recorded window.tdr ($(wc -c <"$here/window.tdr") bytes)"
